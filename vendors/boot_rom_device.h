// The device list of the components that report one boot ROM per adapter:
// each enumerated adapter that the catalogue lists becomes a device with a
// single "Boot BIOS ROM" item.
#pragma once

#include "driver/base_component.h"

// What a reported device carries as its device_id.
enum class DeviceIdSource {
  kCatalogue,   // the matched catalogue device's device_id, as written there
  kAdapterKey,  // the adapter's own key (lower-case hexadecimal)
};

// Visits the adapters in enumeration order, looks each one's key up with
// the component's FindReferenceIndex and appends a device to its report for
// every adapter found; the others are skipped without a message. The item
// offers the catalogue's bios version, carries the adapter's option ROM
// version brought into the catalogue's form by the component's
// NormalizeVersion, and asks for the action their comparison gives.
void AppendBootRomDevices(CBaseCmp& component, DeviceIdSource idSource);
