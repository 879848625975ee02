/*
 * Tests the vendor extension reader against fake vendor libraries whose behaviour comes from a
 * configuration text. The tests cover how the vendor is chosen by name, how the extended-attribute
 * function is resolved from the serving library, reads by layer handle, and the direct load
 * searched by node WWN. Each direct-load case checks the result code, the message and the four
 * copied fields. It also checks that the vendor library and every adapter the walk opened are
 * closed again.
 */
#include "discovery/vendor_extension.h"

#include <cstring>

#include "tests/support/fake_library_fixture.h"

namespace {

// The same node WWN twice: as bytes for the calls and as colon text for the fake libraries'
// configurations, so the two must change together.
constexpr uint8_t kWanted[8] = {0x20, 0x00, 0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc};
constexpr const char* kWantedText = "20:00:00:11:22:aa:bb:cc";

// "QLogic QX2000" falls to the third vendor because only lower-case "qlogic" selects libqlsdm.
// "Emulex by qlogic" gets libqlsdm because "qlogic" is checked before "Emulex".
TEST(VendorLibraryFor, PicksTheVendorByCaseSensitiveNameFragments) {
  struct Case {
    const char* name;
    const char* fragment;
  } const cases[] = {
      {"qlogic-qx2000", "libqlsdm"}, {"QLogic QX2000", "bfahbaapi"},   {"Emulex EX1200", "libemsdm"},
      {"emulex ex", "bfahbaapi"},    {"Emulex by qlogic", "libqlsdm"}, {"", "bfahbaapi"},
  };
  for (const Case& c : cases) EXPECT_STREQ(VendorLibraryFor(c.name).libraryFragment, c.fragment) << c.name;
}

class VendorExtensionTest : public FakeLibraryFixture {
 protected:
  // The defaults are nonzero sentinels, so Fields() means no field was written and a copy of zeros
  // would still be noticed.
  struct Fields {
    uint32_t subsystemIds = 0x5555;
    uint8_t bus = 0x11, function = 0x22, domain = 0x33;
    bool operator==(const Fields&) const = default;
  };

  // The name goes into a 256-byte member buffer because ReadAttributes2ByWwnn overwrites it with
  // the names the library reports.
  int ByWwnn(const char* adapterName) {
    std::strcpy(name_, adapterName);
    return ReadAttributes2ByWwnn(kWanted, name_, &fields_.subsystemIds, &fields_.bus, &fields_.function,
                                 &fields_.domain, message_);
  }

  Fields fields_;
  char name_[kVendorNameSize] = {};
  // Starting as "untouched" lets a test tell whether a call wrote any message at all.
  char message_[kVendorMessageSize] = "untouched";
};

// The first two rows fail because the serving path lacks the vendor's fragment, so `failed` stays
// -1 and the message is unchanged. The last row shows that the fragment is enough:
// "/usr/lib64/libemsdm" matches without ".so". A null handle still matches but reports failure 1.
TEST_F(VendorExtensionTest, MatchVendorLibraryResolvesOnlyFromTheVendorsOwnLibrary) {
  InstallLibrary("/usr/lib/libemsdm.so", "libemsdm.so", "");
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba-without-ZRKFC_GetAdapterAttributes2.so", "");
  void* emsdm = platform_.OpenLibrary("/usr/lib/libemsdm.so");
  void* lacking = platform_.OpenLibrary("/usr/lib/libfakehba.so");
  struct Case {
    const char* adapter;
    const char* path;
    void* handle;
    bool matched;
    int failed;
    const char* message;
  } const cases[] = {
      {"Emulex EX", "/usr/lib/libfakehba.so", emsdm, false, -1, "untouched"},
      {"qlogic-1", "/usr/lib/libemsdm.so", emsdm, false, -1, "untouched"},
      {"Emulex EX", "/usr/lib/libemsdm.so", nullptr, true, 1, "libHandle is NULL; cannot dlsym"},
      {"Emulex EX", "/opt/libemsdm.so", lacking, true, 1, "unable to dlsym for ZRKFC_GetAdapterAttributes2"},
      {"Emulex EX", "/usr/lib64/libemsdm", emsdm, true, 0, "dlsym for ZRKFC_GetAdapterAttributes2 success!"},
  };
  for (const Case& c : cases) {
    char message[kVendorMessageSize] = "untouched";
    int failed = -1;
    EXPECT_EQ(MatchVendorLibrary(c.adapter, c.path, c.handle, message, &failed), c.matched) << c.path;
    EXPECT_EQ(failed, c.failed) << c.path;
    EXPECT_STREQ(message, c.message) << c.path;
  }
  platform_.CloseLibrary(emsdm);
  platform_.CloseLibrary(lacking);
}

TEST_F(VendorExtensionTest, ReadByHandleCopiesOnlyForTheSameNodeWwn) {
  InstallLibrary("/usr/lib/libemsdm.so", "libemsdm.so",
                 std::string("adapter other\nnode-wwn 10:00:00:00:00:00:00:01\nsubsystem 0x1\n"
                             "adapter wanted\nnode-wwn ") +
                     kWantedText +
                     "\nsubsystem 0x0f101abc\npci 3 a 1\nadapter broken\nfail ZRKFC_GetAdapterAttributes2 9\n");
  // The configuration lists three adapters in order: "other" with a different WWN, "wanted", and
  // "broken", whose read fails with status 9.
  void* library = platform_.OpenLibrary("/usr/lib/libemsdm.so");
  int failed = -1;
  ASSERT_TRUE(MatchVendorLibrary("Emulex", "/usr/lib/libemsdm.so", library, message_, &failed));

  // The vendor's handle is the low half of the layer handle.
  EXPECT_EQ(ReadAttributes2ByHandle(kWanted, &fields_.subsystemIds, &fields_.bus, &fields_.function, &fields_.domain,
                                    message_, 0x00040002),
            0);
  // "pci 3 a 1" in the configuration comes back as domain 3, bus 0x0a and function 1.
  EXPECT_EQ(fields_, (Fields{0x0f101abc, 0x0a, 0x01, 0x03}));
  EXPECT_STREQ(message_, "read adapter attribs Success! handle used is 0x2");

  // Handle 0x1 reaches "other": the read succeeds, but the WWN differs, so nothing is copied and
  // no message is written.
  Fields before = fields_;
  std::strcpy(message_, "untouched");
  EXPECT_EQ(ReadAttributes2ByHandle(kWanted, &fields_.subsystemIds, &fields_.bus, &fields_.function, &fields_.domain,
                                    message_, 0x00040001),
            0);
  EXPECT_EQ(fields_, before);
  EXPECT_STREQ(message_, "untouched");

  // Handle 0x3 reaches "broken": the result is -3 and the status 9 appears in the message, with no
  // field copied.
  EXPECT_EQ(ReadAttributes2ByHandle(kWanted, &fields_.subsystemIds, &fields_.bus, &fields_.function, &fields_.domain,
                                    message_, 0x00040003),
            -3);
  EXPECT_EQ(fields_, before);
  EXPECT_STREQ(message_, "fail to read adapter attribs: handle used is 0x3: retStatus is 0x9");
  platform_.CloseLibrary(library);
}

// `copied` true means the fields must equal the "wanted" record; false means they keep their
// sentinel defaults.
struct DirectCase {
  const char* label;
  std::string fileName;  // served at /usr/lib/libemsdm.so; "" for no library at all
  std::string config;
  int result;
  std::string message;
  bool copied;
};

TEST_F(VendorExtensionTest, DirectLoadReportsEveryOutcomeAndClosesWhatItOpened) {
  const std::string wanted =
      std::string("adapter Emulex-wanted\nnode-wwn ") + kWantedText + "\nsubsystem 0x0f101abc\npci 3 a 1\n";
  const std::string other = "adapter Emulex-other\nnode-wwn 10:00:00:00:00:00:00:01\nsubsystem 0x1\n";
  // Each failure is injected after the "other" adapter, so the walk has already passed one adapter
  // when it fails. The count cases show that a count of 0 or -2 walks nothing, even with "wanted"
  // configured.
  std::vector<DirectCase> cases = {
      {"found after a non-matching adapter", "libemsdm.so", other + wanted, 0, "pass", true},
      {"no library", "", "", -1, "unable to load emsdm", false},
      {"load fails", "libemsdm.so", "fail ZRKFC_LoadLibrary 4\n" + wanted, -7, "fail to load library", false},
      {"name fails", "libemsdm.so", other + "fail ZRKFC_GetAdapterName\n" + wanted, -5, "fail to get adapter number",
       false},
      {"open fails", "libemsdm.so", other + "fail ZRKFC_OpenAdapter\n" + wanted, -4, "fail to open adapter", false},
      {"read fails", "libemsdm.so", other + "fail ZRKFC_GetAdapterAttributes2 7\n" + wanted, -3,
       "fail to read adapter attribs, adapterHandle 0x1, retStatus 0x7", false},
      {"no match", "libemsdm.so", other, -6, "could not find WWNN match", false},
      {"no adapters", "libemsdm.so", "zrkfc-count 0\n" + wanted, -6, "could not find WWNN match", false},
      {"negative count", "libemsdm.so", "zrkfc-count -2\n" + wanted, -6, "could not find WWNN match", false},
  };
  // A library missing any one of these seven functions must give -2 and name the function in the
  // message.
  for (const char* function :
       {"ZRKFC_LoadLibrary", "ZRKFC_GetNumberOfAdapters", "ZRKFC_GetAdapterName", "ZRKFC_OpenAdapter",
        "ZRKFC_GetAdapterAttributes2", "ZRKFC_CloseAdapter", "ZRKFC_FreeLibrary"}) {
    cases.push_back({function, std::string("libfakehba-without-") + function + ".so", wanted, -2,
                     std::string("unable to dlsym for ") + function, false});
  }

  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets a fresh layer and its own platform, so redirections and open counts cannot
    // leak from one case into the next.
    HbaResetLayerForTesting();
    fchba::testing::FakePlatform platform;
    fchba::ScopedPlatform scoped(platform);
    if (!c.fileName.empty()) {
      platform.RedirectLibrary("/usr/lib/libemsdm.so", std::string(FCHBA_BINARY_DIR) + "/lib/" + c.fileName);
      std::ofstream(folder_ + "/" + c.fileName + ".conf") << "trace " << TracePath() << "\n" << c.config;
    }
    ClearTrace();
    fields_ = Fields();
    EXPECT_EQ(ByWwnn("Emulex-wanted"), c.result);
    EXPECT_EQ(message_, c.message);
    EXPECT_EQ(fields_, (c.copied ? Fields{0x0f101abc, 0x0a, 0x01, 0x03} : Fields()));
    EXPECT_EQ(platform.open_library_count(), 0) << "the vendor library is left open";
    EXPECT_EQ(TraceCount(" ZRKFC_OpenAdapter "), TraceCount(" ZRKFC_CloseAdapter ") + TraceCount("-> 0\n"));
    // FreeLibrary must be called exactly once after LoadLibrary has been reached, except when
    // LoadLibrary itself failed (-7).
    bool loaded = TraceCount("ZRKFC_LoadLibrary") != 0 && c.result != -7;
    EXPECT_EQ(TraceCount("ZRKFC_FreeLibrary"), loaded ? 1u : 0u);
    // With a function missing, the trace stays empty: every function is resolved before any is
    // called.
    if (c.result == -2) {
      EXPECT_EQ(Trace(), "") << "no function of an incomplete library is called";
    }
  }
}

// The third vendor's paths are tried in order, and the first two fail. Of the two adapters sharing
// the wanted WWN, bfa-0 (subsystem 0x10) wins. The name of adapter 1 is never fetched, so the walk
// stops at the first match.
TEST_F(VendorExtensionTest, DirectLoadTriesThePathsInOrderAndTheLowestIndexWins) {
  const std::string twice = std::string("adapter bfa-0\nnode-wwn ") + kWantedText + "\nsubsystem 0x10\npci 0 1 0\n" +
                            "adapter bfa-1\nnode-wwn " + kWantedText + "\nsubsystem 0x20\npci 0 2 0\n";
  InstallLibrary("/lib/cim/bfahbaapi.so", "bfahbaapi.so", twice);
  EXPECT_EQ(ByWwnn("QLogic BX-800"), 0);  // "QLogic" is not "qlogic": the third vendor
  EXPECT_EQ(fields_, (Fields{0x10, 0x01, 0x00, 0x00}));
  EXPECT_EQ(platform_.opened_libraries(),
            (std::vector<std::string>{"/usr/lib/bfahbaapi.so", "/usr/lib64/bfahbaapi.so", "/lib/cim/bfahbaapi.so"}));
  EXPECT_EQ(TraceCount("ZRKFC_GetAdapterName 1"), 0u);
}

// The library leaves its reported name unterminated. The reader must terminate it at the last
// byte, which gives length 255. The truncated name then cannot be opened, so the result is -4.
TEST_F(VendorExtensionTest, DirectLoadTerminatesNamesTheLibraryLeavesOpen) {
  InstallLibrary("/usr/lib/libqlsdm.so", "libqlsdm.so",
                 "adapter qlogic-unterminated\nname-unterminated\nnode-wwn 1:2:3:4:5:6:7:8\n");
  EXPECT_EQ(ByWwnn("qlogic-x"), -4);  // the name cannot be opened, but nothing is read past the buffer
  EXPECT_EQ(name_[kVendorNameSize - 1], '\0');
  EXPECT_EQ(std::strlen(name_), kVendorNameSize - 1);
}

}  // namespace
