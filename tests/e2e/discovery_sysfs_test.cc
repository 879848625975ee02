// The PCI identity lookup against real find, grep, cat and wc over a fake
// sysfs tree: one qlogic adapter at domain 0, bus 5, function 1 with
// subsystem vendor 0x1077 and subsystem 0x0138.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/fakes/fake_machine.h"

namespace fchba::testing {
namespace {

// One sysfs layout: tree builds it on the machine, pciIdText is the expected identity text or N/A,
// and pciAddress is empty when no function is confirmed.
struct SysfsCase {
  const char* label;
  std::function<void(SimulatedMachine&)> tree;
  const char* pciIdText;
  const char* pciAddress;  // the confirmed function's folder name
};

TEST(DiscoverySysfs, FindsConfirmsAndReadsThePciFunction) {
  const std::string root = "/sys/devices/pci0000:00/0000:00:03.0";
  // Each device entry gives the folder name, the parent path, then vendor, device, subsystem
  // vendor and subsystem device IDs. The adapter has subsystem 0x01381077, so both 0x1077 and
  // 0x0138 must appear in a function's subsystem files to confirm it.
  const SysfsCase cases[] = {
      {"device number of two hex digits",
       [&](SimulatedMachine& m) {
         AddSysfsPciDevice(m, {"0000:05:1f.1", root, 0x1077, 0x2532, 0x1077, 0x0138});
       },
       "10772532", "0000:05:1f.1"},
      {"subsystem files in either order",
       [&](SimulatedMachine& m) {
         AddSysfsPciDevice(m, {"0000:05:00.1", root, 0x1077, 0x2532, 0x0138, 0x1077});
       },
       "10772532", "0000:05:00.1"},
      {"a decoy below a bridge that fits, then the device",
       [&](SimulatedMachine& m) {
         // The bridge sits at bus 5, function 1 under another root. Its child 0000:07:00.0
         // confirms only 0x1077, so the search moves on to the real device.
         std::string bridge = AddSysfsPciDevice(m, {"0000:05:00.1", "/sys/devices/pci0000:01", 0x1b00, 1, 0x1b00, 2});
         AddSysfsPciDevice(m, {"0000:07:00.0", bridge, 0x1b00, 0x0d03, 0x1077, 0x0001});  // count 1
         AddSysfsPciDevice(m, {"0000:05:00.1", root, 0x1077, 0x2532, 0x1077, 0x0138});
       },
       "10772532", "0000:05:00.1"},
      {"only a count of one",
       [&](SimulatedMachine& m) {
         // Subsystem 0x9999 confirms only 0x1077, one of the two identifiers, so no function is
         // confirmed.
         AddSysfsPciDevice(m, {"0000:05:00.1", root, 0x1077, 0x2532, 0x1077, 0x9999});
       },
       "N/A", ""},
      {"another function",
       [&](SimulatedMachine& m) {
         // Function 0 instead of 1 is never matched.
         AddSysfsPciDevice(m, {"0000:05:00.0", root, 0x1077, 0x2532, 0x1077, 0x0138});
       },
       "N/A", ""},
      {"a device file without its line",
       [&](SimulatedMachine& m) {
         std::string folder = AddSysfsPciDevice(m, {"0000:05:00.1", root, 0x1077, 0x2532, 0x1077, 0x0138});
         // The emptied device file leaves no identity to read, but the folder was confirmed, so
         // its address is still reported.
         m.WriteFile(folder + "/device", "");
       },
       "N/A", "0000:05:00.1"},  // found and confirmed: where it sits is known
  };
  for (const SysfsCase& c : cases) {
    SCOPED_TRACE(c.label);
    SimulatedMachine machine;
    FakeHbaLibrary library;
    library.fileName = "libqlsdm.so";
    library.confName = "qlogic";
    FakeHbaAdapter adapter;
    adapter.name = "qlogic-qx2000";
    adapter.nodeWwn = "20:00:00:e0:8b:01:02:03";
    adapter.subsystem = 0x01381077;
    adapter.pciBus = 5;
    adapter.pciFunction = 1;
    library.adapters = {adapter};
    AddFakeHbaLibrary(machine, library);
    c.tree(machine);
    RunResult run = RunEnumerateProbe(machine);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ProbeOutput probe = ParseProbeOutput(run.out);
    ASSERT_EQ(probe.count, 1) << run.out;
    EXPECT_EQ(probe.Field(0, "pciIdText"), c.pciIdText);
    // The subsystem text comes from the adapter in every case: 0x01381077 reads as 10770138,
    // whatever the tree holds.
    EXPECT_EQ(probe.Field(0, "subsystemIdText"), "10770138");
    EXPECT_EQ(probe.Field(0, "pciAddress"), c.pciAddress);
  }
}

}  // namespace
}  // namespace fchba::testing
