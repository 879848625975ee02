/*
 * Loads the HBA API layer once and hands out adapters by index, each newly allocated, refreshed
 * and extended.
 */
#include "discovery/fc_hba_mra.h"

#include <new>

#include "discovery/hba_layer.h"

FcHbaMRA::FcHbaMRA() : initialised_(false), adapterCount_(0) {
  // On a failed load, adapterCount_ stays 0, so GetFirstAdapter returns null.
  if (HBA_LoadLibrary() != HBA_STATUS_OK) return;
  adapterCount_ = HBA_GetNumberOfAdapters();
  initialised_ = true;
}

std::unique_ptr<FcHbaAdapter> FcHbaMRA::ReadAdapter(uint32_t index, AdapterStatus& status) {
  std::unique_ptr<FcHbaAdapter> adapter(new (std::nothrow) FcHbaAdapter);
  if (adapter == nullptr) {
    status = kAdapterNoMemory;
    return nullptr;
  }
  adapter->SetIndex(index);
  // Refresh's 0 and 1 are kAdapterComplete and kAdapterIncomplete.
  status = adapter->Refresh();
  // This runs even after an incomplete refresh.
  adapter->ReadExtendedAttributes();
  return adapter;
}

std::unique_ptr<FcHbaAdapter> FcHbaMRA::GetFirstAdapter(AdapterStatus& status) {
  status = kAdapterComplete;
  if (adapterCount_ == 0) return nullptr;
  return ReadAdapter(0, status);
}

std::unique_ptr<FcHbaAdapter> FcHbaMRA::GetNextAdapter(const FcHbaAdapter& previous, AdapterStatus& status) {
  uint32_t next = previous.index() + 1;
  // Past the last adapter, status is not written.
  if (next >= adapterCount_) return nullptr;
  return ReadAdapter(next, status);
}
