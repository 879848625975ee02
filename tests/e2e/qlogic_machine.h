// Simulated machines with QLogic adapters, shared by the QLogic end-to-end
// tests: libqlsdm.so listed in /etc/hba.conf serves the adapters, each with
// a sysfs PCI function so its PCI identity resolves, and reference.xml
// lists two models. The Brocade tests, whose component reports the same
// one-item devices, set their machines up and read their reports with the
// same helpers.
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/engines/fake_engine.h"
#include "tests/fakes/fake_machine.h"
#include "tests/support/run_console.h"

namespace fchba::testing {

struct QLogicAdapter {
  std::string name;
  std::string model;
  std::string optionRomVersion;
  uint8_t bus;
  uint16_t device;           // PCI device of the vendor
  uint16_t subsystemDevice;  // subsystem of the vendor
  bool inSysfs = true;       // false: the PCI identity stays unknown ("N/A")
  uint16_t vendor = 0x1077;  // PCI vendor and subsystem vendor
  // Empty: the fake library's own serial number.
  std::string serialNumber = {};
};

// Due for an upgrade against the catalogue below (2.00 against 2.02).
inline const QLogicAdapter kDueAdapter = {"qlogic-qx2100-0", "QX2100", "v.2.00 (x86)", 0x05, 0x2532, 0x0167};
// Current (1.90 against 1.90); matched by containment in an upper-case list.
inline const QLogicAdapter kCurrentAdapter = {"qlogic-qx2200-0", "QX2200", "1.90", 0x07, 0x2a10, 0x013a};
// A model the catalogue does not list.
inline const QLogicAdapter kUnlistedAdapter = {"qlogic-qx9000-0", "QX9000", "9.99", 0x09, 0x9000, 0x0001};

// The catalogue: 1077.2532.1077.0167 offering biosDue, then a device whose
// device_id lists two keys in upper case, offering biosCurrent.
inline std::string QLogicCatalogue(const std::string& biosDue = "2.02", const std::string& biosCurrent = "1.90") {
  return "<?xml version=\"1.0\"?>\n<tolvo_fchba_reference>\n  <devices>\n"
         "    <device>\n      <type value=\"Firmware\"/>\n      <device_id value=\"1077.2532.1077.0167\"/>\n"
         "      <bios value=\"" +
         biosDue +
         "\"/>\n      <duration value=\"120\"/>\n    </device>\n"
         "    <device>\n      <type value=\"Boot\"/>\n"
         "      <device_id value=\"1077.2A10.1077.0139 1077.2A10.1077.013A\"/>\n"
         "      <bios value=\"" +
         biosCurrent +
         "\"/>\n      <duration value=\"90\"/>\n    </device>\n"
         "  </devices>\n</tolvo_fchba_reference>\n";
}

// Lists the fake library (libqlsdm.so, bfahbaapi.so...) in /etc/hba.conf
// with the adapters (none is allowed).
inline void AddAdapters(SimulatedMachine& machine, const std::string& libraryFile,
                        const std::vector<QLogicAdapter>& adapters) {
  FakeHbaLibrary library;
  library.fileName = libraryFile;
  library.confName = libraryFile.substr(0, libraryFile.find('.'));
  uint8_t serial = 0;
  for (const QLogicAdapter& wanted : adapters) {
    FakeHbaAdapter adapter;
    adapter.name = wanted.name;
    adapter.model = wanted.model;
    adapter.optionRomVersion = wanted.optionRomVersion;
    std::string wwn = "00:33:44:01:02:0" + std::to_string(++serial);
    adapter.nodeWwn = "20:00:" + wwn;
    adapter.portWwns = {"21:00:" + wwn};
    adapter.subsystem = static_cast<uint32_t>(wanted.subsystemDevice) << 16 | wanted.vendor;
    adapter.pciBus = wanted.bus;
    if (!wanted.serialNumber.empty()) adapter.extraLines.push_back("serial-number " + wanted.serialNumber);
    library.adapters.push_back(adapter);
    if (wanted.inSysfs) {
      char address[16];
      std::snprintf(address, sizeof address, "0000:%02x:00.0", wanted.bus);
      AddSysfsPciDevice(machine, {address, "/sys/devices/pci0000:00/0000:00:03.0", wanted.vendor, wanted.device,
                                  wanted.vendor, wanted.subsystemDevice});
    }
  }
  AddFakeHbaLibrary(machine, library);
}

inline void AddQLogicAdapters(SimulatedMachine& machine, const std::vector<QLogicAdapter>& adapters) {
  AddAdapters(machine, "libqlsdm.so", adapters);
}

// The head of a self-discovery report whose catalogue's first device has
// the type Firmware.
inline const char kReportHead[] =
    "<?xml version=\"1.0\"?>\n<orva_rom_discovery version=\"2.0.0.0\">\n  <type value=\"Firmware\"/>\n"
    "  <alt_name value=\"\"/>\n  <version value=\"\"/>\n  <takes_effect value=\"\"/>\n";

// One reported device with its "Boot BIOS ROM" item.
inline std::string ReportDevice(const std::string& deviceId, const std::string& model, const std::string& offered,
                                const std::string& active, const std::string& action, const std::string& duration) {
  return "    <device>\n"
         "      <device_id value=\"" +
         deviceId +
         "\"/>\n"
         "      <product_id value=\"" +
         model +
         "\"/>\n"
         "      <busnumber value=\"\"/>\n      <funcnumber value=\"\"/>\n"
         "      <fw_item>\n        <type value=\"Boot BIOS ROM\"/>\n        <firmware_id value=\"\"/>\n"
         "        <version value=\"" +
         offered +
         "\"/>\n"
         "        <active_version value=\"" +
         active +
         "\"/>\n"
         "        <action value=\"" +
         action +
         "\"/>\n"
         "        <duration value=\"" +
         duration +
         "\"/>\n"
         "        <message value=\"\"/>\n        <shared value=\"no\"/>\n      </fw_item>\n    </device>\n";
}

}  // namespace fchba::testing
