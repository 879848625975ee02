#include <cstdio>
#include <memory>
#include <vector>

#include "discovery/adapter_record.h"
#include "discovery/adapter_text.h"
#include "discovery/bounded_text.h"
#include "discovery/fc_hba_mra.h"
#include "discovery/pci_lookup.h"

namespace {

template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  CopyBounded(field, N, text.c_str(), text.size());
}

std::unique_ptr<AdapterRecord> MakeRecord(const FcHbaAdapter& adapter) {
  auto record = std::make_unique<AdapterRecord>();  // zero-filled
  CopyText(record->nodeWwnText, WwnText(adapter.nodeWwn()));
  // An adapter without ports has no port WWN: the field stays empty.
  if (!adapter.ports().empty()) CopyText(record->portWwnText, adapter.ports().front().PortWwnText());
  CopyText(record->driverVersion, adapter.driverVersion());
  CopyText(record->optionRomVersion, adapter.optionRomVersion());
  CopyText(record->firmwareVersion, adapter.firmwareVersion());
  CopyText(record->model, adapter.model());
  CopyText(record->hardwareVersion, adapter.hardwareVersion());
  auto subsystemLow = static_cast<uint16_t>(adapter.subsystemIds() & 0xFFFF);
  auto subsystemHigh = static_cast<uint16_t>(adapter.subsystemIds() >> 16);
  CopyText(record->pciIdText, LookupPciIdentity(adapter.pciDomain(), adapter.pciBus(), adapter.pciFunction(),
                                                subsystemLow, subsystemHigh));
  std::snprintf(record->subsystemIdText, sizeof record->subsystemIdText, "%.4x%.4x", subsystemLow, subsystemHigh);
  return record;
}

}  // namespace

int AdapterRecordList::EnumerateAdapters() {
  std::vector<std::unique_ptr<FcHbaAdapter>> adapters;
  {
    FcHbaMRA mra;
    AdapterStatus status = kAdapterComplete;
    for (auto adapter = mra.GetFirstAdapter(status); adapter != nullptr;
         adapter = mra.GetNextAdapter(*adapters.back(), status)) {
      if (status != kAdapterComplete) std::fputs("MRA get returned failed status!\n", stdout);
      adapters.push_back(std::move(adapter));
    }
    for (const auto& adapter : adapters) Append(MakeRecord(*adapter));
  }
  // Releasing the adapters unloads the layer; nothing after this needs it.
  adapters.clear();
  return 1;
}
