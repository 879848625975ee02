/*
 * Tests FcHbaAdapter against fake libraries installed by the fixture. Each fake is described by
 * text lines: adapter names, attributes, ports, and fail directives for single calls. Every call
 * into a fake is traced, so tests can count opens and closes or compare the exact call order. The
 * cases cover a full read, a failure at each Refresh step, unterminated fields and the port cap,
 * and both ways of reading the extended attributes.
 */
#include "discovery/fc_hba_adapter.h"

#include <cstring>

#include "discovery/hba_layer_testing.h"
#include "tests/support/fake_library_fixture.h"

namespace {

class FcHbaAdapterTest : public FakeLibraryFixture {
 protected:
  // One library at /usr/lib/libfakehba.so serving what `adapters` describes.
  void Serve(const std::string& adapters, const std::string& fileName = "libfakehba.so",
             const std::string& path = "/usr/lib/libfakehba.so") {
    InstallLibrary(path, fileName, adapters);
    SetHbaConf("fake\t" + path + "\n");
    ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    // Counting the adapters builds the layer's adapter list, as FcHbaMRA does, before any read by
    // index.
    HBA_GetNumberOfAdapters();
  }
};

// Doubled and trailing spaces, a tab and the trailing '~' show which fields TidyText changes. The
// second port has no fabric name.
const char* kFullAdapter =
    "adapter hba-0\n"
    "node-wwn 20:00:00:e0:8b:01:02:03\n"
    "manufacturer Fake   Maker  \n"
    "serial-number SN 1~\n"
    "model QX2000  \n"
    "model-description A  fake   adapter \n"
    "node-symbolic-name node  \n"
    "hardware-version HW  2 \n"
    "driver-version 8.03.07  \n"
    "option-rom-version 3.21 \n"
    "firmware-version 5.06.05\t\n"
    "driver-name fakedrv2 \n"
    "vendor-specific-id 0x01381077\n"
    "port 21:00:00:e0:8b:01:02:03 10:00:00:33:44:00:00:01\n"
    "port 21:01:00:e0:8b:01:02:03\n";

TEST_F(FcHbaAdapterTest, RefreshReadsAttributesAndPorts) {
  // Fifteen counters; each -1 marks a counter the adapter does not keep.
  Serve(std::string(kFullAdapter) + "statistics 10 -1 30 40 50 60 70 80 90 100 110 120 130 140 -1\n");
  FcHbaAdapter adapter;
  adapter.SetIndex(0);
  EXPECT_EQ(adapter.Refresh(), 0);
  EXPECT_EQ(adapter.name(), "hba-0");
  EXPECT_EQ(adapter.manufacturer(), "Fake Maker");
  EXPECT_EQ(adapter.serialNumber(), "SN 1");
  EXPECT_EQ(adapter.model(), "QX2000  ");  // not tidied
  EXPECT_EQ(adapter.modelDescription(), "A fake adapter");
  EXPECT_EQ(adapter.nodeSymbolicName(), "node  ");
  EXPECT_EQ(adapter.hardwareVersion(), "HW 2");
  EXPECT_EQ(adapter.driverVersion(), "8.03.07  ");
  EXPECT_EQ(adapter.optionRomVersion(), "3.21");
  EXPECT_EQ(adapter.firmwareVersion(), "5.06.05");
  EXPECT_EQ(adapter.driverName(), "fakedrv2 ");
  EXPECT_EQ(adapter.subsystemIds(), 0x01381077u);
  EXPECT_EQ(adapter.numberOfPorts(), 2u);
  ASSERT_EQ(adapter.ports().size(), 2u);
  EXPECT_EQ(adapter.ports()[0].PortWwnText(), "21:00:00:E0:8B:01:02:03");
  EXPECT_EQ(adapter.ports()[0].FabricNameText(), "10:00:00:33:44:00:00:01");
  EXPECT_EQ(adapter.ports()[1].portIndex(), 1u);
  EXPECT_EQ(adapter.ports()[1].statistics()[0], 10);
  EXPECT_EQ(adapter.ports()[1].statistics()[1], 0);  // not kept by the adapter
  EXPECT_EQ(adapter.ports()[1].statistics()[14], 0);
  EXPECT_EQ(adapter.ports()[1].statistics()[13], 140);
  // The one handle, 1, is closed exactly once.
  EXPECT_EQ(TraceCount("CloseAdapter 1"), 1u);

  // A second refresh replaces the ports rather than adding to them.
  EXPECT_EQ(adapter.Refresh(), 0);
  EXPECT_EQ(adapter.ports().size(), 2u);
}

// Each case says how far Refresh got before its one failure.
struct RefreshFailure {
  const char* label;
  std::string extra;  // lines added to the adapter
  uint32_t index;
  bool named;       // the name was read
  bool attributes;  // the attributes were read
  std::vector<uint32_t> portIndices;
  bool statistics;  // the ports have their statistics
};

TEST_F(FcHbaAdapterTest, RefreshFailureAtEachStepKeepsWhatWasRead) {
  // Index 1 does not exist, since only hba-0 is served. "first port fails" leaves only port 1, and
  // "statistics fail" breaks only port 1's statistics.
  const RefreshFailure cases[] = {
      {"no such index", "", 1, false, false, {}, false},
      {"open fails", "fail OpenAdapter\n", 0, true, false, {}, false},
      {"attributes fail", "fail GetAdapterAttributes 7\n", 0, true, false, {}, false},
      {"first port fails", "fail-port GetAdapterPortAttributes 0\n", 0, true, true, {1}, true},
      {"statistics fail", "fail-port GetPortStatistics 1\n", 0, true, true, {0, 1}, false},
  };
  for (const RefreshFailure& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case loads the layer anew, so the layer and the trace are reset first.
    HbaResetLayerForTesting();
    ClearTrace();
    Serve(kFullAdapter + c.extra);
    FcHbaAdapter adapter;
    adapter.SetIndex(c.index);
    EXPECT_EQ(adapter.Refresh(), 1);
    EXPECT_EQ(adapter.name(), c.named ? "hba-0" : "Undefined");
    EXPECT_EQ(adapter.manufacturer(), c.attributes ? "Fake Maker" : "Undefined");
    EXPECT_EQ(adapter.model(), c.attributes ? "QX2000  " : "Undefined");
    EXPECT_EQ(adapter.firmwareVersion(), c.attributes ? "5.06.05" : "Undefined");
    EXPECT_EQ(adapter.driverName(), c.attributes ? "fakedrv2 " : "Undefined");
    EXPECT_EQ(adapter.subsystemIds(), c.attributes ? 0x01381077u : 0u);
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(adapter.nodeWwn(), zero, 8) != 0, c.attributes);
    ASSERT_EQ(adapter.ports().size(), c.portIndices.size());
    for (size_t i = 0; i < c.portIndices.size(); ++i) {
      EXPECT_EQ(adapter.ports()[i].portIndex(), c.portIndices[i]);
      // With no statistics line, the fake's first counter is 1, and a port whose statistics read
      // failed keeps 0. The i == 0 term covers the statistics case, where only port 1 fails.
      EXPECT_EQ(adapter.ports()[i].statistics()[0], c.statistics || i == 0 ? 1 : 0);
    }
    // An adapter that was opened is closed again.
    EXPECT_EQ(TraceCount(" CloseAdapter "), TraceCount(" OpenAdapter ") - TraceCount("-> 0\n"));
  }
}

TEST_F(FcHbaAdapterTest, RefreshReadsUnterminatedTextsWithinTheirFields) {
  // The fields are filled without terminators, and the port count is far above the two ports
  // served.
  Serve(std::string(kFullAdapter) + "attributes-unterminated\nnumber-of-ports 4000000000\n");
  FcHbaAdapter adapter;
  adapter.SetIndex(0);
  EXPECT_EQ(adapter.Refresh(), 1);  // the ports the library does not have fail
  // 64 bytes without a terminator: "Fake   Maker  " and 50 bytes of filler.
  EXPECT_EQ(adapter.manufacturer(), "Fake Maker " + std::string(50, 'y'));
  // Untidied fields keep all 256 bytes of their field.
  EXPECT_EQ(adapter.model().size(), 256u);
  EXPECT_EQ(adapter.driverName().size(), 256u);
  // Only the two ports the fake has are read; the other 254 attempts fail and are left out.
  EXPECT_EQ(adapter.ports().size(), 2u);
  EXPECT_LE(TraceCount("GetAdapterPortAttributes"), 256u) << "a port count of billions is not walked";
}

class ExtendedAttributesTest : public FcHbaAdapterTest {
 protected:
  // vendor-specific-id 0x1234 becomes subsystemIds after Refresh, the value every failed extended
  // read must leave.
  static constexpr const char* kAdapter =
      "node-wwn 20:00:00:e0:8b:01:02:03\nvendor-specific-id 0x1234\nport 21:00:00:e0:8b:01:02:03\n";

  void Read(FcHbaAdapter& adapter) {
    adapter.SetIndex(0);
    ASSERT_EQ(adapter.Refresh(), 0);
    // Clearing the trace here leaves only the calls of the extended read.
    ClearTrace();
    adapter.ReadExtendedAttributes();
  }
};

TEST_F(ExtendedAttributesTest, TheVendorsOwnLibraryAnswersWithoutUnloading) {
  // Served from this file name, the library counts as the vendor's own, so the extension is read
  // through the open handle.
  Serve(std::string("adapter qlogic-0\n") + kAdapter + "subsystem 0x01381077\npci 0 5 1\n", "libqlsdm.so",
        "/usr/lib/libqlsdm.so");
  FcHbaAdapter adapter;
  Read(adapter);
  EXPECT_EQ(adapter.subsystemIds(), 0x01381077u);
  // The pci line is domain, bus, function: "0 5 1" gives domain 0, bus 5, function 1.
  EXPECT_EQ(adapter.pciBus(), 5);
  EXPECT_EQ(adapter.pciFunction(), 1);
  EXPECT_EQ(adapter.pciDomain(), 0);
  EXPECT_EQ(TraceCount("FreeLibrary"), 0u);
  EXPECT_EQ(TraceCount("ZRKFC_GetAdapterAttributes2 1"), 1u);
  EXPECT_EQ(TraceCount("CloseAdapter 1"), 1u);
}

TEST_F(ExtendedAttributesTest, AnotherLibrarysAdapterIsReadDirectlyBetweenUnloadAndReload) {
  Serve(std::string("adapter Emulex-0\n") + kAdapter);
  // This library is not in hba.conf, so it is reached only by the direct read.
  InstallLibrary("/usr/lib/libemsdm.so", "libemsdm.so",
                 std::string("adapter Emulex-0\n") + kAdapter + "subsystem 0x0f101abc\npci 1 a 2\n");
  FcHbaAdapter adapter;
  Read(adapter);
  EXPECT_EQ(adapter.subsystemIds(), 0x0f101abcu);
  // "1 a 2" gives domain 1, bus 0x0a, function 2.
  EXPECT_EQ(adapter.pciBus(), 0x0a);
  EXPECT_EQ(adapter.pciFunction(), 2);
  EXPECT_EQ(adapter.pciDomain(), 1);
  // The order is: layer library freed, vendor library loaded, adapter found by name and read,
  // vendor library freed, then the layer registered and loaded again.
  EXPECT_EQ(Trace(),
            "libfakehba.so FreeLibrary\n"
            "libemsdm.so ZRKFC_LoadLibrary\n"
            "libemsdm.so ZRKFC_GetNumberOfAdapters\n"
            "libemsdm.so ZRKFC_GetAdapterName 0\n"
            "libemsdm.so ZRKFC_OpenAdapter Emulex-0 -> 1\n"
            "libemsdm.so ZRKFC_GetAdapterAttributes2 1\n"
            "libemsdm.so ZRKFC_CloseAdapter 1\n"
            "libemsdm.so ZRKFC_FreeLibrary\n"
            "libfakehba.so HBA_RegisterLibrary\n"
            "libfakehba.so GetVersion\n"
            "libfakehba.so LoadLibrary\n");
  EXPECT_EQ(HbaLibraryRow(0).state, 1);
  // After the reload, the layer again lists its one adapter.
  EXPECT_EQ(HbaAdapterListSize(), 1);
}

TEST_F(ExtendedAttributesTest, FailuresLeaveTheFieldsAsTheyWere) {
  struct Case {
    const char* label;
    const char* fileName;
    const char* path;
    std::string extra;
  } const cases[] = {
      {"own library lacks the extension", "libfakehba-without-ZRKFC_GetAdapterAttributes2.so",
       "/usr/lib/libqlsdm_old.so", ""},
      {"own library fails the read", "libqlsdm.so", "/usr/lib/libqlsdm.so", "fail ZRKFC_GetAdapterAttributes2\n"},
      {"own library reports another node", "libqlsdm.so", "/usr/lib/libqlsdm.so",
       "zrkfc-node-wwn 20:00:00:00:00:00:00:09\n"},
      {"no direct library", "libfakehba.so", "/usr/lib/libfakehba.so", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HbaResetLayerForTesting();
    Serve(std::string("adapter qlogic-0\n") + kAdapter + "subsystem 0x01381077\npci 0 5 1\n" + c.extra, c.fileName,
          c.path);
    FcHbaAdapter adapter;
    adapter.SetIndex(0);
    adapter.Refresh();
    adapter.ReadExtendedAttributes();
    // 0x1234 comes from Refresh and the zero PCI numbers from the constructor.
    EXPECT_EQ(adapter.subsystemIds(), 0x1234u);
    EXPECT_EQ(adapter.pciBus(), 0);
    EXPECT_EQ(adapter.pciFunction(), 0);
    EXPECT_EQ(adapter.pciDomain(), 0);
  }
}

}  // namespace
