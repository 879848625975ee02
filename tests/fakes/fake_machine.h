// Sets up simulated machines for discovery: fake vendor HBA libraries with
// their adapters (installed under /usr/lib, configured under
// /etc/fchba-fake and listed in /etc/hba.conf) and PCI functions in the
// machine's sysfs tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/simulated_machine.h"

namespace fchba::testing {

struct FakeHbaAdapter {
  std::string name;                   // as the library reports it
  std::string nodeWwn;                // "20:00:00:e0:8b:01:02:03"
  std::vector<std::string> portWwns;  // one per port
  std::string model = "FAKE-MODEL";
  std::string optionRomVersion = "1.00";
  std::string firmwareVersion = "1.0.0";
  std::string driverVersion = "1.0.0";
  std::string hardwareVersion = "HW1";
  uint32_t vendorSpecificId = 0;
  uint32_t subsystem = 0;  // subsystem vendor in the low half, subsystem in the high half
  uint8_t pciDomain = 0, pciBus = 0, pciFunction = 0;
  std::vector<std::string> extraLines;  // further configuration lines, e.g. "fail GetAdapterAttributes"
};

struct FakeHbaLibrary {
  std::string fileName = "libfakehba.so";  // a library of build/lib
  std::string machinePath;                 // where it is installed; default /usr/lib/<fileName>
                                           // (/lib/... lands in /usr/lib/..., as on merged-/usr hosts)
  std::string confName = "fakehba";        // first word of its /etc/hba.conf line
  std::vector<FakeHbaAdapter> adapters;
  std::vector<std::string> extraLines;  // library-wide lines, e.g. "fail LoadLibrary"
  bool listInHbaConf = true;            // false: installed for a direct load only
};

// The fake library's configuration text for `library`.
std::string FakeHbaConfig(const FakeHbaLibrary& library);

// Installs the library, writes its configuration and appends its line
// ("<confName>\t<machinePath>") to /etc/hba.conf.
void AddFakeHbaLibrary(SimulatedMachine& machine, const FakeHbaLibrary& library);

struct SysfsPciDevice {
  std::string address;                                 // "0000:05:00.1"
  std::string parentPath = "/sys/devices/pci0000:00";  // the device folder goes below this
  uint16_t vendor = 0, device = 0;
  uint16_t subsystemVendor = 0, subsystemDevice = 0;
};

// Writes the device's vendor, device, subsystem_vendor and subsystem_device
// files ("0x1077\n") below parentPath/address; returns the folder's path.
std::string AddSysfsPciDevice(SimulatedMachine& machine, const SysfsPciDevice& device);

// The records the probe printed, field by field: records[i]["pciIdText"].
struct ProbeOutput {
  int count = -1;
  std::vector<std::vector<std::pair<std::string, std::string>>> fields;
  std::string Field(size_t record, const std::string& name) const;
};
ProbeOutput ParseProbeOutput(const std::string& out);

// Runs the discovery probe (build/bin/fchba-enumerate-probe) on the machine.
RunResult RunEnumerateProbe(const SimulatedMachine& machine);

}  // namespace fchba::testing
