/*
 * Builds a simulated QLogic machine for the fault tests and reads the device lines back out of a
 * report. The machine has a catalogue, two sysfs PCI devices and two fake HBA libraries. The
 * vendor library sees the witness adapter and a copy of the victim, while the neutral library sees
 * the victim alone, with no PCI data. AddHealthyFaultMachine puts these pieces together, and
 * ReportDevices turns a report's XML into one string per device.
 */
#include "tests/e2e/faults_machine.h"

namespace fchba::testing {

FakeHbaAdapter WitnessAdapter() {
  FakeHbaAdapter adapter;
  adapter.name = "qlogic-witness";
  adapter.nodeWwn = "20:00:00:e0:8b:00:00:01";
  adapter.portWwns = {"21:00:00:e0:8b:00:00:01"};
  adapter.model = "QX-WITNESS";
  adapter.optionRomVersion = "2.00";
  // 0x01671077 holds 0167 and 1077, the last two fields of the catalogue id 1077.2532.1077.0167,
  // and bus 0x05 matches the sysfs device 0000:05:00.0.
  adapter.subsystem = 0x01671077;
  adapter.pciBus = 0x05;
  return adapter;
}

FakeHbaAdapter VictimAdapter() {
  FakeHbaAdapter adapter;
  adapter.name = "qlogic-victim";
  adapter.nodeWwn = "20:00:00:e0:8b:00:00:02";
  adapter.portWwns = {"21:00:00:e0:8b:00:00:02", "21:01:00:e0:8b:00:00:02"};
  adapter.model = "QX-VICTIM";
  adapter.optionRomVersion = "1.90";
  // 0x01381077 and bus 0x07 pair this adapter with catalogue id 1077.2432.1077.0138 and sysfs
  // device 0000:07:00.0.
  adapter.subsystem = 0x01381077;
  adapter.pciBus = 0x07;
  return adapter;
}

// The witness reports 2.00 against a catalogued 2.02, so it is due for an upgrade; the victim's
// 1.90 equals its catalogued 1.90.
std::string FaultCatalogue() {
  return "<?xml version=\"1.0\"?>\n<tolvo_fchba_reference>\n  <devices>\n"
         "    <device>\n      <type value=\"Firmware\"/>\n      <device_id value=\"1077.2532.1077.0167\"/>\n"
         "      <bios value=\"2.02\"/>\n      <duration value=\"120\"/>\n    </device>\n"
         "    <device>\n      <type value=\"Firmware\"/>\n      <device_id value=\"1077.2432.1077.0138\"/>\n"
         "      <bios value=\"1.90\"/>\n      <duration value=\"90\"/>\n    </device>\n"
         "  </devices>\n</tolvo_fchba_reference>\n";
}

void AddFaultSysfs(SimulatedMachine& machine) {
  AddSysfsPciDevice(machine, {"0000:05:00.0", "/sys/devices/pci0000:00/0000:00:03.0", 0x1077, 0x2532, 0x1077, 0x0167});
  AddSysfsPciDevice(machine, {"0000:07:00.0", "/sys/devices/pci0000:00/0000:00:05.0", 0x1077, 0x2432, 0x1077, 0x0138});
}

void AddHealthyFaultMachine(SimulatedMachine& machine) {
  machine.WriteFile("work/reference.xml", FaultCatalogue());
  AddFaultSysfs(machine);
  AddFakeHbaLibrary(machine, WitnessLibrary());
  AddFakeHbaLibrary(machine, VictimLibrary());
}

FakeHbaLibrary WitnessLibrary(const std::vector<std::string>& libraryLines,
                              const std::vector<std::string>& witnessLines,
                              const std::vector<std::string>& victimCopyLines) {
  FakeHbaLibrary library;
  library.fileName = "libqlsdm.so";
  library.confName = "qlogic";
  // "count 1" always comes first, and the caller's lines follow it.
  library.extraLines = {"count 1"};
  library.extraLines.insert(library.extraLines.end(), libraryLines.begin(), libraryLines.end());
  FakeHbaAdapter witness = WitnessAdapter();
  witness.extraLines = witnessLines;
  FakeHbaAdapter victimCopy = VictimAdapter();
  victimCopy.extraLines = victimCopyLines;
  library.adapters = {witness, victimCopy};
  return library;
}

FakeHbaLibrary VictimLibrary(const std::vector<std::string>& libraryLines,
                             const std::vector<std::string>& victimLines) {
  FakeHbaLibrary library;
  library.fileName = "libfakehba.so";
  library.confName = "fakehba";
  library.extraLines = libraryLines;
  FakeHbaAdapter victim = VictimAdapter();
  // The neutral library knows nothing of PCI: only the vendor library does.
  victim.subsystem = 0;
  victim.pciBus = 0;
  victim.extraLines = victimLines;
  library.adapters = {victim};
  return library;
}

// Example: product_id "LPX-A", active_version "201A11" and action "upgrade" become "LPX-A 201A11
// upgrade". Each device's three values are read in that order.
std::vector<std::string> ReportDevices(const std::string& reportXml) {
  // The value of the next element `name` from `at` on; moves `at` past it.
  auto next = [&](const std::string& name, size_t* at) {
    const std::string open = "<" + name + " value=\"";
    size_t start = reportXml.find(open, *at);
    // A missing element leaves `at` unchanged, so the next element is searched for from the same
    // place.
    if (start == std::string::npos) return std::string("<missing " + name + ">");
    start += open.size();
    size_t end = reportXml.find('"', start);
    *at = end;
    return reportXml.substr(start, end - start);
  };
  std::vector<std::string> devices;
  for (size_t at = reportXml.find("<product_id "); at != std::string::npos; at = reportXml.find("<product_id ", at)) {
    std::string product = next("product_id", &at);
    std::string active = next("active_version", &at);
    std::string action = next("action", &at);
    devices.push_back(product + " " + active + " " + action);
  }
  return devices;
}

}  // namespace fchba::testing
