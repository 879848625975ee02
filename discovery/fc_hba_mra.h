// Opens the HBA API layer and hands out its adapters one at a time, each
// already read (Refresh) and extended (ReadExtendedAttributes).
#pragma once

#include <cstdint>
#include <memory>

#include "discovery/fc_hba_adapter.h"

// How reading an adapter went.
using AdapterStatus = int32_t;
inline constexpr AdapterStatus kAdapterComplete = 0;    // read completely
inline constexpr AdapterStatus kAdapterIncomplete = 1;  // a Refresh step failed
inline constexpr AdapterStatus kAdapterNoMemory = 2;    // could not be allocated

class FcHbaMRA {
 public:
  // Loads the layer from /etc/hba.conf and builds its adapter list.
  FcHbaMRA();
  // Leaves the layer loaded.
  virtual ~FcHbaMRA() = default;
  FcHbaMRA(const FcHbaMRA&) = delete;
  FcHbaMRA& operator=(const FcHbaMRA&) = delete;

  // The adapter at index 0, or null when there is none (status 0) or it
  // could not be allocated (status 2).
  std::unique_ptr<FcHbaAdapter> GetFirstAdapter(AdapterStatus& status);
  // The adapter after `previous`, or null when there is none (status left
  // as it was) or it could not be allocated (status 2).
  std::unique_ptr<FcHbaAdapter> GetNextAdapter(const FcHbaAdapter& previous, AdapterStatus& status);

  bool initialised() const { return initialised_; }
  uint32_t adapterCount() const { return adapterCount_; }

 private:
  std::unique_ptr<FcHbaAdapter> ReadAdapter(uint32_t index, AdapterStatus& status);

  bool initialised_;
  uint32_t adapterCount_;
};
