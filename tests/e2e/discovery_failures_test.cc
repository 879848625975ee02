// Discovery on simulated machines where libraries, adapters or the
// configuration misbehave: every adapter still yields a record, with what
// could be read.
#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_machine.h"

namespace fchba::testing {
namespace {

// Derives the single port WWN by replacing the node WWN's first two characters with 21, so
// 20:00:00:00:00:00:00:01 gives 21:00:00:00:00:00:00:01. Every adapter gets vendor-specific ID
// 0x22221111, which reads with its halves swapped as 11112222 where no extended record exists.
FakeHbaAdapter Adapter(const std::string& name, const std::string& nodeWwn) {
  FakeHbaAdapter adapter;
  adapter.name = name;
  adapter.nodeWwn = nodeWwn;
  adapter.portWwns = {"21" + nodeWwn.substr(2)};
  adapter.vendorSpecificId = 0x22221111;
  return adapter;
}

// With nothing configured the probe still succeeds, reporting result 1 and zero adapters.
TEST(DiscoveryOnAMachine, NoConfigurationFindsNoAdapters) {
  SimulatedMachine machine;
  RunResult run = RunEnumerateProbe(machine);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "result 1\ncount 0\n");
}

TEST(DiscoveryOnAMachine, RefreshFailuresPrintTheLineAndKeepUndefinedTexts) {
  SimulatedMachine machine;
  FakeHbaLibrary library;
  library.adapters = {Adapter("hba-broken", "20:00:00:00:00:00:00:01"), Adapter("hba-ok", "20:00:00:00:00:00:00:02"),
                      Adapter("hba-no-first-port", "20:00:00:00:00:00:00:03")};
  // Adapter 0 fails its attribute read. Adapter 2 fails the port attributes of port 0 and the
  // statistics of port 1, so two adapters print the failure line.
  library.adapters[0].extraLines = {"fail GetAdapterAttributes"};
  library.adapters[2].portWwns.push_back("22:00:00:00:00:00:00:03");
  library.adapters[2].extraLines = {"fail-port GetAdapterPortAttributes 0", "fail-port GetPortStatistics 1"};
  AddFakeHbaLibrary(machine, library);
  RunResult run = RunEnumerateProbe(machine);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // One line for each adapter whose refresh failed, printed as it is read.
  EXPECT_EQ(run.out.rfind("MRA get returned failed status!\nMRA get returned failed status!\nresult 1\n", 0), 0u)
      << run.out;
  ProbeOutput probe = ParseProbeOutput(run.out);
  ASSERT_EQ(probe.count, 3) << run.out;
  // With its attributes unread, adapter 0 keeps zeros for its node WWN and subsystem, an empty
  // port WWN, Undefined texts and N/A for its PCI identity.
  EXPECT_EQ(probe.Field(0, "nodeWwnText"), "00:00:00:00:00:00:00:00");
  EXPECT_EQ(probe.Field(0, "portWwnText"), "");
  EXPECT_EQ(probe.Field(0, "firmwareVersion"), "Undefined");
  EXPECT_EQ(probe.Field(0, "model"), "Undefined");
  EXPECT_EQ(probe.Field(0, "subsystemIdText"), "00000000");
  EXPECT_EQ(probe.Field(0, "pciIdText"), "N/A");
  EXPECT_EQ(probe.Field(1, "portWwnText"), "21:00:00:00:00:00:00:02");
  EXPECT_EQ(probe.Field(1, "subsystemIdText"), "11112222");  // no extended record: the vendor-specific ID
  // Port 0 of adapter 2 failed, so its port text comes from its second port,
  // 22:00:00:00:00:00:00:03.
  EXPECT_EQ(probe.Field(2, "portWwnText"), "22:00:00:00:00:00:00:03");
}

// One direct-load scenario: fileName is installed at machinePath as the vendor library;
// libraryLines and adapterLines go into that library's and its adapter's settings; found says
// whether the extended attributes must come from it.
struct DirectLoadCase {
  const char* label;
  std::string fileName;  // installed as the vendor library; "" for none
  std::string machinePath;
  std::vector<std::string> libraryLines;
  std::vector<std::string> adapterLines;
  bool found;
};

// An Emulex adapter served by a neutral library: its extended attributes
// come from libemsdm loaded directly, or stay as they were.
TEST(DiscoveryOnAMachine, DirectLoadOutcomes) {
  // Only the first two cases succeed, one for each install folder. Each other case breaks one
  // step: no library, a library lacking ZRKFC_FreeLibrary, a failed read, open, name lookup or
  // load, or a node WWN that does not match.
  const DirectLoadCase cases[] = {
      {"found under /lib/cim", "libemsdm.so", "/lib/cim/libemsdm.so", {}, {}, true},
      {"found under /usr/lib", "libemsdm.so", "/usr/lib/libemsdm.so", {}, {}, true},
      {"-1 no library", "", "", {}, {}, false},
      {"-2 a function missing", "libfakehba-without-ZRKFC_FreeLibrary.so", "/usr/lib/libemsdm.so", {}, {}, false},
      {"-3 read fails", "libemsdm.so", "/usr/lib/libemsdm.so", {}, {"fail ZRKFC_GetAdapterAttributes2"}, false},
      {"-4 open fails", "libemsdm.so", "/usr/lib/libemsdm.so", {}, {"fail ZRKFC_OpenAdapter"}, false},
      {"-5 name fails", "libemsdm.so", "/usr/lib/libemsdm.so", {}, {"fail ZRKFC_GetAdapterName"}, false},
      {"-6 no match", "libemsdm.so", "/usr/lib/libemsdm.so", {}, {"zrkfc-node-wwn 20:00:00:00:00:00:00:99"}, false},
      {"-7 load fails", "libemsdm.so", "/usr/lib/libemsdm.so", {"fail ZRKFC_LoadLibrary"}, {}, false},
  };
  for (const DirectLoadCase& c : cases) {
    SCOPED_TRACE(c.label);
    SimulatedMachine machine;
    FakeHbaAdapter emulex = Adapter("Emulex-EX1200", "20:00:00:11:22:aa:bb:cc");
    FakeHbaLibrary neutral;
    // The neutral library takes copies of the adapters here, so the PCI fields set on emulex below
    // reach only the vendor library's copy.
    neutral.adapters = {emulex, Adapter("other-after", "20:00:00:00:00:00:00:05")};
    neutral.extraLines = {"trace /var/trace.log"};
    AddFakeHbaLibrary(machine, neutral);
    if (!c.fileName.empty()) {
      FakeHbaLibrary vendor;
      vendor.fileName = c.fileName;
      vendor.machinePath = c.machinePath;
      vendor.listInHbaConf = false;
      vendor.extraLines = c.libraryLines;
      vendor.extraLines.push_back("trace /var/trace.log");
      emulex.subsystem = 0x0f101abc;
      emulex.pciBus = 0x0a;
      emulex.extraLines = c.adapterLines;
      vendor.adapters = {emulex};
      AddFakeHbaLibrary(machine, vendor);
    }
    // This sysfs function at bus 0x0a, function 0 matches the vendor copy's pciBus and supplies
    // the PCI identity 1abc0f10 when the direct load succeeds.
    AddSysfsPciDevice(machine, {"0000:0a:00.0", "/sys/devices/pci0000:00", 0x1abc, 0x0f10, 0x1abc, 0x0f10});

    RunResult run = RunEnumerateProbe(machine);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ProbeOutput probe = ParseProbeOutput(run.out);
    ASSERT_EQ(probe.count, 2) << run.out;
    // When found, subsystem 0x0f101abc reads as 1abc0f10. Otherwise the text falls back to the
    // vendor-specific ID, 11112222, and the PCI identity stays N/A.
    EXPECT_EQ(probe.Field(0, "subsystemIdText"), c.found ? "1abc0f10" : "11112222");
    EXPECT_EQ(probe.Field(0, "pciIdText"), c.found ? "1abc0f10" : "N/A");
    // The layer came back after the direct load: the next adapter is read.
    EXPECT_EQ(probe.Field(1, "nodeWwnText"), "20:00:00:00:00:00:00:05");
    std::string trace = machine.ReadFile("/var/trace.log");
    // other-after must appear in the neutral library's trace as opened with a non-zero result.
    EXPECT_NE(trace.find("libfakehba.so OpenAdapter other-after -> 2"), std::string::npos) << trace;
  }
}

TEST(DiscoveryOnAMachine, SurplusLibrariesAndAdaptersAreIgnored) {
  SimulatedMachine machine;
  // 32 rows taken by a library that does not exist, then real ones that
  // must not be opened.
  std::string conf;
  // Rows 0 to 30 name absent libraries, so many lands on row 31 and surplus on row 32.
  for (int i = 0; i < 31; ++i)
    conf += "missing" + std::to_string(i) + "\t/usr/lib/libmissing" + std::to_string(i) + ".so\n";
  machine.WriteFile("/etc/hba.conf", conf);
  FakeHbaLibrary many;
  // 70 adapters, six more than the 64 records the probe returns.
  for (int i = 0; i < 70; ++i) {
    char wwn[32];
    std::snprintf(wwn, sizeof wwn, "20:00:00:00:00:00:00:%02x", i);
    many.adapters.push_back(Adapter("hba-" + std::to_string(i), wwn));
  }
  many.extraLines = {"trace /var/trace.log"};
  AddFakeHbaLibrary(machine, many);  // row 31, the last
  FakeHbaLibrary surplus;
  surplus.fileName = "libfakehba2.so";
  surplus.extraLines = {"trace /var/trace.log"};
  surplus.adapters = {Adapter("beyond", "20:00:00:00:00:00:00:ff")};
  AddFakeHbaLibrary(machine, surplus);  // row 32: beyond the table

  RunResult run = RunEnumerateProbe(machine);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ProbeOutput probe = ParseProbeOutput(run.out);
  ASSERT_EQ(probe.count, 64);
  // Record 63 is hba-63, whose WWN ends in 3f and is printed in upper case.
  EXPECT_EQ(probe.Field(63, "nodeWwnText"), "20:00:00:00:00:00:00:3F");
  // The surplus library writes no trace line, so nothing of it is called.
  EXPECT_EQ(machine.ReadFile("/var/trace.log").find("libfakehba2.so"), std::string::npos);
}

TEST(DiscoveryOnAMachine, OverlongAndUnterminatedNamesStayInTheirSlots) {
  SimulatedMachine machine;
  FakeHbaLibrary library;
  // A 200-character library name and a 300-character adapter name exceed their slots and are cut;
  // adapter 1 returns its name and attributes without a terminator.
  library.confName = std::string(200, 'L');
  library.adapters = {Adapter(std::string(300, 'n'), "20:00:00:00:00:00:00:01"),
                      Adapter("unterminated", "20:00:00:00:00:00:00:02"), Adapter("fine", "20:00:00:00:00:00:00:03")};
  library.adapters[1].extraLines = {"name-unterminated", "attributes-unterminated"};
  AddFakeHbaLibrary(machine, library);
  RunResult run = RunEnumerateProbe(machine);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ProbeOutput probe = ParseProbeOutput(run.out);
  ASSERT_EQ(probe.count, 3) << run.out;
  // The cut names no longer match what the library knows: read fails, but
  // nothing overflows and the third adapter is read as usual.
  EXPECT_EQ(probe.Field(0, "model"), "Undefined");
  EXPECT_EQ(probe.Field(1, "model"), "Undefined");
  EXPECT_EQ(probe.Field(2, "nodeWwnText"), "20:00:00:00:00:00:00:03");
  // The fine adapter sets no model and gets the library's FAKE-MODEL.
  EXPECT_EQ(probe.Field(2, "model"), "FAKE-MODEL");
}

}  // namespace
}  // namespace fchba::testing
