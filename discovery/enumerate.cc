// Adapter enumeration: every adapter the HBA API layer lists becomes one
// record, read in a child process that a misbehaving vendor library may
// crash or hang without taking the run with it.
#include <cstdio>
#include <memory>
#include <vector>

#include "discovery/adapter_record.h"
#include "discovery/adapter_text.h"
#include "discovery/bounded_text.h"
#include "discovery/enumeration_channel.h"
#include "discovery/fc_hba_mra.h"
#include "discovery/hba_layer_testing.h"
#include "discovery/pci_lookup.h"
#include "discovery/vendor_library_scope.h"
#include "platform/child_process.h"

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
  std::string portWwns;
  for (const FcHbaPort& port : adapter.ports()) {
    // Appended piece by piece: a prefix inserted before the text is misread
    // by the optimizer as an overlapping copy (Release -Wrestrict).
    const std::string wwn = port.PortWwnText();
    const size_t separator = portWwns.empty() ? 0 : 1;
    if (portWwns.size() + separator + wwn.size() >= sizeof record->portWwnList) break;
    if (separator != 0) portWwns += ' ';
    portWwns += wwn;
  }
  CopyText(record->portWwnList, portWwns);
  CopyText(record->driverVersion, adapter.driverVersion());
  CopyText(record->optionRomVersion, adapter.optionRomVersion());
  CopyText(record->firmwareVersion, adapter.firmwareVersion());
  CopyText(record->model, adapter.model());
  CopyText(record->hardwareVersion, adapter.hardwareVersion());
  CopyText(record->serialNumber, adapter.serialNumber());
  auto subsystemLow = static_cast<uint16_t>(adapter.subsystemIds() & 0xFFFF);
  auto subsystemHigh = static_cast<uint16_t>(adapter.subsystemIds() >> 16);
  std::string pciAddress;
  CopyText(record->pciIdText, LookupPciIdentity(adapter.pciDomain(), adapter.pciBus(), adapter.pciFunction(),
                                                subsystemLow, subsystemHigh, &pciAddress));
  CopyText(record->pciAddress, pciAddress);
  std::snprintf(record->subsystemIdText, sizeof record->subsystemIdText, "%.4x%.4x", subsystemLow, subsystemHigh);
  return record;
}

// Reads every adapter the layer lists into `records`; `failedRead` is
// told of each adapter read only in part, in order.
void ReadAdapters(std::vector<std::unique_ptr<AdapterRecord>>* records, void (*failedRead)()) {
  std::vector<std::unique_ptr<FcHbaAdapter>> adapters;
  {
    FcHbaMRA mra;
    AdapterStatus status = kAdapterComplete;
    for (auto adapter = mra.GetFirstAdapter(status); adapter != nullptr;
         adapter = mra.GetNextAdapter(*adapters.back(), status)) {
      if (status != kAdapterComplete) failedRead();
      adapters.push_back(std::move(adapter));
    }
    for (const auto& adapter : adapters) records->push_back(MakeRecord(*adapter));
  }
  // Releasing the adapters unloads the layer; nothing after this needs it.
  adapters.clear();
}

void PrintFailedRead() { std::fputs("MRA get returned failed status!\n", stdout); }

std::chrono::milliseconds g_timeLimit = kEnumerationTimeLimit;

// The enumeration child's channel to its parent.
fchba::EnumerationSender* g_sender = nullptr;

void EnumerateInChild(int pipe) {
  fchba::EnumerationSender sender(pipe);
  g_sender = &sender;
  fchba::WatchVendorLibraries([](const char* libraryPath) { g_sender->InsideLibrary(libraryPath); });
  std::vector<std::unique_ptr<AdapterRecord>> records;
  ReadAdapters(&records, [] { g_sender->FailedRead(); });
  for (const auto& record : records) sender.Record(*record);
  sender.Finished();
}

}  // namespace

int AdapterRecordList::EnumerateAdapters() {
  failedLibrary_.clear();
  fchba::EnumerationReceiver receiver;
  fchba::ChildOutcome outcome = fchba::RunInChild(
      EnumerateInChild, [&receiver](std::string_view bytes) { return receiver.Feed(bytes); }, g_timeLimit);
  if (!outcome.finished || !receiver.finished()) {
    failedLibrary_ = receiver.library().empty() ? "unknown library" : receiver.library();
    return 0;
  }
  for (auto& record : receiver.TakeRecords()) Append(std::move(record));
  return 1;
}

int AdapterRecordList::EnumerateAdaptersInProcess() {
  std::vector<std::unique_ptr<AdapterRecord>> records;
  ReadAdapters(&records, PrintFailedRead);
  for (auto& record : records) Append(std::move(record));
  return 1;
}

void SetEnumerationTimeLimitForTesting(std::chrono::milliseconds limit) { g_timeLimit = limit; }
