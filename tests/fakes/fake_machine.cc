/*
 * Builds fixtures on a simulated machine for discovery tests, and reads back what the discovery
 * probe printed. FakeHbaConfig renders a library and its adapters as configuration text.
 * AddFakeHbaLibrary copies the built library into the machine, writes that text under
 * /etc/fchba-fake, and can append the library to /etc/hba.conf. AddSysfsPciDevice writes a PCI
 * function's id files. ParseProbeOutput and ProbeOutput::Field then turn the probe's "count" and
 * "record" lines into per-record fields that tests can look up.
 */
#include "tests/fakes/fake_machine.h"

#include <cstdio>
#include <sstream>

namespace fchba::testing {
namespace {

// Gives four lower-case hex digits and a newline, as sysfs shows them: 4660 gives "0x1234\n"; 16
// bytes hold the 8 needed.
std::string Hex16(uint16_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x\n", value);
  return text;
}

}  // namespace

std::string FakeHbaConfig(const FakeHbaLibrary& library) {
  std::ostringstream config;
  for (const std::string& line : library.extraLines) config << line << "\n";
  for (const FakeHbaAdapter& adapter : library.adapters) {
    char numbers[128];
    config << "adapter " << adapter.name << "\n";
    config << "node-wwn " << adapter.nodeWwn << "\n";
    for (const std::string& port : adapter.portWwns) config << "port " << port << "\n";
    config << "model " << adapter.model << "\n";
    config << "option-rom-version " << adapter.optionRomVersion << "\n";
    config << "firmware-version " << adapter.firmwareVersion << "\n";
    config << "driver-version " << adapter.driverVersion << "\n";
    config << "hardware-version " << adapter.hardwareVersion << "\n";
    // The pci line holds domain, bus and function in hex, with no device number: domain 0, bus 5,
    // function 1 gives "pci 0 5 1".
    std::snprintf(numbers, sizeof numbers, "vendor-specific-id 0x%x\nsubsystem 0x%x\npci %x %x %x\n",
                  adapter.vendorSpecificId, adapter.subsystem, adapter.pciDomain, adapter.pciBus, adapter.pciFunction);
    config << numbers;
    for (const std::string& line : adapter.extraLines) config << line << "\n";
  }
  return config.str();
}

void AddFakeHbaLibrary(SimulatedMachine& machine, const FakeHbaLibrary& library) {
  // The copy goes to installPath, but the config name and the hba.conf line use machinePath:
  // "/lib/cim/libx.so" installs at "/usr/lib/cim/libx.so" yet is listed as "/lib/cim/libx.so".
  std::string machinePath = library.machinePath.empty() ? "/usr/lib/" + library.fileName : library.machinePath;
  // /lib is /usr/lib on the hosts the machines run on: /lib/cim/x lands in
  // the /usr/lib overlay.
  std::string installPath = machinePath.rfind("/lib/", 0) == 0 ? "/usr" + machinePath : machinePath;
  machine.CopyFile(FakeLibraryPath(library.fileName), installPath);
  // The base name of machinePath; with no '/', npos + 1 wraps to 0 and the whole path is kept. The
  // default gives "/etc/fchba-fake/libfakehba.so.conf".
  std::string installedName = machinePath.substr(machinePath.rfind('/') + 1);
  machine.WriteFile("/etc/fchba-fake/" + installedName + ".conf", FakeHbaConfig(library));
  if (library.listInHbaConf) {
    // Appends rather than rewrites, so lines follow the order of the calls; a missing file starts
    // empty.
    std::string conf = machine.Exists("/etc/hba.conf") ? machine.ReadFile("/etc/hba.conf") : "";
    machine.WriteFile("/etc/hba.conf", conf + library.confName + "\t" + machinePath + "\n");
  }
}

std::string AddSysfsPciDevice(SimulatedMachine& machine, const SysfsPciDevice& device) {
  std::string folder = device.parentPath + "/" + device.address;
  machine.WriteFile(folder + "/vendor", Hex16(device.vendor));
  machine.WriteFile(folder + "/device", Hex16(device.device));
  machine.WriteFile(folder + "/subsystem_vendor", Hex16(device.subsystemVendor));
  machine.WriteFile(folder + "/subsystem_device", Hex16(device.subsystemDevice));
  return folder;
}

// The first field with that name wins; the sentinel texts make a failed lookup show up in a string
// comparison.
std::string ProbeOutput::Field(size_t record, const std::string& name) const {
  if (record >= fields.size()) return "<no record>";
  for (const auto& [key, value] : fields[record]) {
    if (key == name) return value;
  }
  return "<no field>";
}

// The "count" line sizes the records, so a "record" line before it, or with an index at or past
// count, is dropped. "record 2 model=A=B" gives key "model" and value "A=B" in record 2.
ProbeOutput ParseProbeOutput(const std::string& out) {
  ProbeOutput probe;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("count ", 0) == 0) {
      probe.count = std::stoi(line.substr(6));
      probe.fields.resize(static_cast<size_t>(probe.count));
    } else if (line.rfind("record ", 0) == 0) {
      size_t space = line.find(' ', 7);
      size_t equals = line.find('=', space);
      size_t index = std::stoul(line.substr(7, space - 7));
      if (index < probe.fields.size() && equals != std::string::npos) {
        probe.fields[index].emplace_back(line.substr(space + 1, equals - space - 1), line.substr(equals + 1));
      }
    }
  }
  return probe;
}

RunResult RunEnumerateProbe(const SimulatedMachine& machine) { return machine.Run("fchba-enumerate-probe"); }

}  // namespace fchba::testing
