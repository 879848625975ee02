// Discovery alone on simulated machines: the probe enumerates the adapters
// that fake vendor libraries serve and prints every record.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/fakes/fake_machine.h"

namespace fchba::testing {
namespace {

FakeHbaAdapter Adapter(const std::string& name, const std::string& nodeWwn, const std::string& portWwn,
                       uint32_t subsystem, uint8_t bus, uint8_t function) {
  FakeHbaAdapter adapter;
  adapter.name = name;
  adapter.nodeWwn = nodeWwn;
  adapter.portWwns = {portWwn};
  adapter.subsystem = subsystem;
  adapter.vendorSpecificId = 0xDEAD0000 | bus;
  adapter.pciBus = bus;
  adapter.pciFunction = function;
  return adapter;
}

// Two HBA API libraries with two adapters each: the vendor's own library
// serves both qlogic adapters; a neutral library serves an Emulex and a
// third-vendor adapter, whose extended attributes come from the vendor
// libraries loaded directly.
class TwoLibrariesFourAdapters : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHbaLibrary qlogic;
    qlogic.fileName = "libqlsdm.so";
    qlogic.confName = "qlogic";
    qlogic.extraLines = {"trace /var/fake-trace.log"};
    qlogic.adapters = {
        Adapter("qlogic-qx2000-0", "20:00:00:e0:8b:01:02:03", "21:00:00:e0:8b:01:02:03", 0x01381077, 0x05, 0),
        Adapter("qlogic-qx2000-1", "20:00:00:e0:8b:01:02:04", "21:00:00:e0:8b:01:02:04", 0x01381077, 0x05, 1)};
    qlogic.adapters[0].optionRomVersion = "3.21";
    qlogic.adapters[0].model = "QX2000  ";  // the model is kept untidied
    AddFakeHbaLibrary(machine, qlogic);

    FakeHbaAdapter emulex =
        Adapter("Emulex-EX1200", "20:00:00:11:22:aa:bb:cc", "10:00:00:11:22:aa:bb:cc", 0x0f101abc, 0x0a, 0);
    FakeHbaAdapter brocade =
        Adapter("bx-810", "20:00:00:33:44:11:22:33", "20:00:00:33:44:11:22:34", 0x00151def, 0x0c, 1);
    FakeHbaLibrary neutral;
    neutral.fileName = "libfakehba.so";
    neutral.confName = "fakehba";
    neutral.extraLines = {"trace /var/fake-trace.log"};
    neutral.adapters = {emulex, brocade};
    // The neutral library knows nothing of PCI: only the vendor libraries do.
    for (FakeHbaAdapter& adapter : neutral.adapters) adapter.subsystem = adapter.pciBus = adapter.pciFunction = 0;
    AddFakeHbaLibrary(machine, neutral);

    FakeHbaLibrary emulexDirect;
    emulexDirect.fileName = "libemsdm.so";
    emulexDirect.listInHbaConf = false;
    emulexDirect.extraLines = {"trace /var/fake-trace.log"};
    FakeHbaAdapter other =
        Adapter("Emulex-other", "20:00:00:11:22:00:00:01", "10:00:00:11:22:00:00:01", 0xdeadbeef, 0x33, 3);
    emulexDirect.adapters = {other, emulex};
    AddFakeHbaLibrary(machine, emulexDirect);

    FakeHbaLibrary brocadeDirect;
    brocadeDirect.fileName = "bfahbaapi.so";
    brocadeDirect.listInHbaConf = false;
    brocadeDirect.extraLines = {"trace /var/fake-trace.log"};
    brocadeDirect.adapters = {brocade};
    AddFakeHbaLibrary(machine, brocadeDirect);

    // sysfs: the four functions, a bridge at 0000:05:00.1 whose child path
    // fits the search for bus 5 function 1 but does not confirm, and a
    // function whose subsystem files confirm only one identifier.
    AddSysfsPciDevice(machine,
                      {"0000:05:00.0", "/sys/devices/pci0000:00/0000:00:03.0", 0x1077, 0x2532, 0x1077, 0x0138});
    std::string bridge = AddSysfsPciDevice(
        machine, {"0000:05:00.1", "/sys/devices/pci0000:00/0000:00:04.0", 0x1b00, 0x0341, 0x1b00, 0x0000});
    AddSysfsPciDevice(machine, {"0000:06:00.0", bridge, 0x1b00, 0x0d03, 0x1077, 0x9999});
    AddSysfsPciDevice(machine,
                      {"0000:05:00.1", "/sys/devices/pci0000:00/0000:00:03.0", 0x1077, 0x2532, 0x1077, 0x0138});
    AddSysfsPciDevice(machine,
                      {"0000:0a:00.0", "/sys/devices/pci0000:00/0000:00:07.0", 0x1abc, 0x0f10, 0x1abc, 0x0f10});
    AddSysfsPciDevice(machine,
                      {"0000:0c:00.1", "/sys/devices/pci0000:00/0000:00:09.0", 0x1def, 0x0013, 0x1def, 0x0015});
  }

  SimulatedMachine machine;
};

TEST_F(TwoLibrariesFourAdapters, YieldsTheFourRecordsInLayerOrder) {
  RunResult run = RunEnumerateProbe(machine);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find("MRA get returned failed status!"), std::string::npos) << run.out;
  ProbeOutput probe = ParseProbeOutput(run.out);
  ASSERT_EQ(probe.count, 4) << run.out;

  const std::map<std::string, std::string> expected[4] = {
      {{"nodeWwnText", "20:00:00:E0:8B:01:02:03"},
       {"portWwnText", "21:00:00:E0:8B:01:02:03"},
       {"pciIdText", "10772532"},
       {"subsystemIdText", "10770138"},
       {"optionRomVersion", "3.21"},
       {"model", "QX2000  "},
       {"firmwareVersion", "1.0.0"},
       {"driverVersion", "1.0.0"},
       {"hardwareVersion", "HW1"}},
      {{"nodeWwnText", "20:00:00:E0:8B:01:02:04"},
       {"portWwnText", "21:00:00:E0:8B:01:02:04"},
       {"pciIdText", "10772532"},
       {"subsystemIdText", "10770138"}},
      {{"nodeWwnText", "20:00:00:11:22:AA:BB:CC"},
       {"portWwnText", "10:00:00:11:22:AA:BB:CC"},
       {"pciIdText", "1abc0f10"},
       {"subsystemIdText", "1abc0f10"}},
      {{"nodeWwnText", "20:00:00:33:44:11:22:33"},
       {"portWwnText", "20:00:00:33:44:11:22:34"},
       {"pciIdText", "1def0013"},
       {"subsystemIdText", "1def0015"}},
  };
  for (size_t record = 0; record < 4; ++record) {
    for (const auto& [field, value] : expected[record]) {
      EXPECT_EQ(probe.Field(record, field), value) << "record " << record << " " << field;
    }
  }
}

// Every port's WWN, in port order, as many whole ones as the record holds;
// the serial number as the adapter reports it.
TEST(DiscoveryOnAMachine, RecordsEveryPortsWwnAndTheSerialNumber) {
  SimulatedMachine machine;
  FakeHbaLibrary library;
  library.fileName = "libqlsdm.so";
  library.confName = "qlogic";
  FakeHbaAdapter three = Adapter("three-ports", "20:00:00:00:00:00:00:01", "21:00:00:00:00:00:00:01", 0, 1, 0);
  three.portWwns.push_back("21:00:00:00:00:00:00:02");
  three.portWwns.push_back("21:00:00:00:00:00:00:03");
  three.extraLines = {"serial-number RFD 77"};
  FakeHbaAdapter none = Adapter("no-ports", "20:00:00:00:00:00:00:10", "", 0, 2, 0);
  none.portWwns.clear();
  FakeHbaAdapter many = Adapter("fifty-ports", "20:00:00:00:00:00:00:20", "21:00:00:00:00:00:01:00", 0, 3, 0);
  std::string fortyTwo = many.portWwns[0];
  for (int port = 1; port < 50; ++port) {
    char wwn[24];
    std::snprintf(wwn, sizeof wwn, "21:00:00:00:00:00:01:%02X", port);
    many.portWwns.push_back(wwn);
    if (port < 42) fortyTwo += std::string(" ") + wwn;
  }
  library.adapters = {three, none, many};
  AddFakeHbaLibrary(machine, library);
  RunResult run = RunEnumerateProbe(machine);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ProbeOutput probe = ParseProbeOutput(run.out);
  ASSERT_EQ(probe.count, 3) << run.out;
  EXPECT_EQ(probe.Field(0, "portWwnList"), "21:00:00:00:00:00:00:01 21:00:00:00:00:00:00:02 21:00:00:00:00:00:00:03");
  EXPECT_EQ(probe.Field(0, "portWwnText"), "21:00:00:00:00:00:00:01");
  EXPECT_EQ(probe.Field(0, "serialNumber"), "RFD 77");
  EXPECT_EQ(probe.Field(1, "portWwnList"), "");
  EXPECT_EQ(probe.Field(1, "serialNumber"), "FAKE0001");
  EXPECT_EQ(probe.Field(2, "portWwnList"), fortyTwo);
}

TEST_F(TwoLibrariesFourAdapters, DirectLoadsHappenWithTheLayerUnloadedAndCloseEverything) {
  RunResult run = RunEnumerateProbe(machine);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::string trace = machine.ReadFile("/var/fake-trace.log");
  // The qlogic adapters are read through the layer's own library: no
  // direct load of libqlsdm.
  EXPECT_EQ(trace.find("libqlsdm.so ZRKFC_LoadLibrary"), std::string::npos) << trace;
  // Every direct load sits between an unload and a reload of the layer.
  for (const char* library : {"libemsdm.so ZRKFC_LoadLibrary", "bfahbaapi.so ZRKFC_LoadLibrary"}) {
    size_t load = trace.find(library);
    ASSERT_NE(load, std::string::npos) << library << "\n" << trace;
    size_t freeBefore = trace.rfind("libfakehba.so FreeLibrary", load);
    size_t registerAfter = trace.find("libfakehba.so HBA_RegisterLibrary", load);
    EXPECT_NE(freeBefore, std::string::npos) << library;
    EXPECT_NE(registerAfter, std::string::npos) << library;
  }
  // Every adapter opened is closed again, in each library.
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" OpenAdapter ") - count(" -> 0\n"), count(" CloseAdapter "));
  EXPECT_EQ(count(" ZRKFC_OpenAdapter "), count(" ZRKFC_CloseAdapter "));
  EXPECT_EQ(count(" ZRKFC_LoadLibrary"), count(" ZRKFC_FreeLibrary"));
}

}  // namespace
}  // namespace fchba::testing
