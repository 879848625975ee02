// Finds an adapter's PCI function in sysfs by its PCI location, confirms it
// by its subsystem identifiers and reads its PCI vendor and device
// identifiers, all through short shell pipelines.
#pragma once

#include <cstdint>
#include <string>

// "10772532" (vendor then device, four lower-case hex digits each), or
// "N/A" when no device was found and confirmed. When `address` is given and
// a device was confirmed whose folder is named like a PCI address
// ("0000:05:00.1"), it is set to that name; otherwise it is left alone.
std::string LookupPciIdentity(uint8_t domain, uint8_t bus, uint8_t function, uint16_t subsystemLow,
                              uint16_t subsystemHigh, std::string* address = nullptr);
