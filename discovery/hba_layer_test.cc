/*
 * Tests the HBA common layer. The first two tests call the configuration parser and line splitter
 * directly; the rest use a fixture that installs fake vendor libraries, each driven by a small
 * script, and writes the configuration file they are loaded from. Those tests then go through
 * load, adapter listing, opening, call routing, unload and reload, and check the results through
 * the testing hooks and the fake's call trace. The library table and adapter list are
 * process-wide, so a test that loads more than once in a loop resets the layer between passes.
 */
#include "discovery/hba_layer_testing.h"

#include <cstring>
#include <functional>

#include "tests/support/fake_library_fixture.h"

namespace {

// One parser input and what it must yield. A rejected line keeps the empty defaults of
// HbaConfLine, so name and path are then expected to be "".
struct ConfLineCase {
  const char* line;
  bool accepted;
  const char* name;
  const char* path;
};

TEST(HbaConfLine, FollowsTheConfigurationRules) {
  // The tab is searched first, so "my hba\t…" splits at the tab and keeps the space in the name.
  // The path ends at the first character outside letters, digits, '_', '.' and '/': '-' cuts
  // "libqlsdm-x86_64.so" to "/usr/lib64/libqlsdm", and '\r' and ';' end it too. A leading '-'
  // leaves nothing of the path, so the line is rejected.
  const ConfLineCase cases[] = {
      {"qlogic\t/usr/lib/libqlsdm.so\n", true, "qlogic", "/usr/lib/libqlsdm.so"},
      {"qlogic /usr/lib/libqlsdm.so", true, "qlogic", "/usr/lib/libqlsdm.so"},
      {" /usr/lib/libqlsdm.so\n", false, "", ""},           // leading space, no tab: empty name
      {"#qlogic\t/usr/lib/libqlsdm.so\n", false, "", ""},   // comment
      {"\t#qlogic /usr/lib/libqlsdm.so\n", false, "", ""},  // not a comment, but an empty name
      {"\n", false, "", ""},
      {"", false, "", ""},
      {"qlogic\n", false, "", ""},   // no separator
      {"qlogic \n", false, "", ""},  // no path
      {"qlogic \t \n", false, "", ""},
      {"my hba\t/usr/lib/libqlsdm.so\n", true, "my hba", "/usr/lib/libqlsdm.so"},  // the tab wins
      {"qlogic\t \t  /usr/lib/libqlsdm.so\n", true, "qlogic", "/usr/lib/libqlsdm.so"},
      {"qlogic /usr/lib/libqlsdm.so # the QLogic library\n", true, "qlogic", "/usr/lib/libqlsdm.so"},
      {"qlogic\t/usr/lib64/libqlsdm-x86_64.so\n", true, "qlogic", "/usr/lib64/libqlsdm"},
      {"qlogic\t/usr/lib/libqlsdm.so\r\n", true, "qlogic", "/usr/lib/libqlsdm.so"},
      {"qlogic\t/usr/lib/lib_q1.so;rm -rf /\n", true, "qlogic", "/usr/lib/lib_q1.so"},
      {"qlogic\t-/usr/lib/libqlsdm.so\n", false, "", ""},  // nothing of the path is left
  };
  // All three fields are compared for every case, so a rejected line must also leave name and path
  // untouched.
  for (const ConfLineCase& c : cases) {
    HbaConfLine line = ParseHbaConfLine(c.line);
    EXPECT_EQ(line.accepted, c.accepted) << c.line;
    EXPECT_EQ(line.libraryName, c.name) << c.line;
    EXPECT_EQ(line.libraryPath, c.path) << c.line;
  }
}

TEST(HbaConfLine, KeepsOnlyTheFirst511CharactersOfALine) {
  std::string longLine(511, 'a');
  // Traced: '\n' sits at index 513, so the first line would run to 514 characters. It is cut to
  // 511, which drops "bc\n", and "d" follows as its own line.
  std::vector<std::string> lines = SplitHbaConfLines(longLine + "bc\nd");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], longLine);
  EXPECT_EQ(lines[1], "d");
  // The line end counts: 510 characters and a line end are one whole line.
  EXPECT_EQ(SplitHbaConfLines(std::string(510, 'x') + "\n"), std::vector<std::string>{std::string(510, 'x') + "\n"});
  // With 511 characters before the line end, the line end is the 512th character and is dropped.
  // The next line, "q\t/l\n", is kept whole.
  EXPECT_EQ(SplitHbaConfLines(std::string(511, 'x') + "\nq\t/l\n"),
            (std::vector<std::string>{std::string(511, 'x'), "q\t/l\n"}));
  // A file with no line end at all is still one line, cut to 511 characters.
  EXPECT_EQ(SplitHbaConfLines(std::string(20000, '#')).size(), 1u);
}

// In each install script, an "adapter" line names an adapter. In the second library, the "handle"
// lines give the vendor handles 7, 8 and 9 that later tests expect back.
class HbaLayerTest : public FakeLibraryFixture {
 protected:
  // Two libraries, three adapters each.
  void InstallTwoLibraries() {
    InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter first-0\nadapter first-1\nadapter first-2\n");
    InstallLibrary("/usr/lib/libfakehba2.so", "libfakehba2.so",
                   "adapter second-0\nhandle 7\nadapter second-1\nhandle 8\nadapter second-2\nhandle 9\nport "
                   "21:00:00:00:00:00:00:09\n");
    SetHbaConf("first\t/usr/lib/libfakehba.so\nsecond\t/usr/lib/libfakehba2.so\n");
  }
};

TEST_F(HbaLayerTest, MergesTheAdaptersOfEveryLibraryInFileOrder) {
  InstallTwoLibraries();
  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  // Adapters are merged in row order, then by index within each library: three from row 0, then
  // three from row 1.
  ASSERT_EQ(HBA_GetNumberOfAdapters(), 6u);
  const char* expected[] = {"first-0", "first-1", "first-2", "second-0", "second-1", "second-2"};
  char name[64];
  for (HBA_UINT32 i = 0; i < 6; ++i) {
    ASSERT_EQ(HBA_GetAdapterName(i, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, expected[i]);
  }
  // An index past the count must return the error without writing to `name`.
  std::strcpy(name, "unchanged");
  EXPECT_EQ(HBA_GetAdapterName(6, name), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  EXPECT_STREQ(name, "unchanged");

  char path[256];
  // Adapter 4 is second-1, which is served by row 1.
  EXPECT_EQ(GetAdapterLibrary(4, path), HbaLibraryRow(1).libraryHandle);
  EXPECT_STREQ(path, "/usr/lib/libfakehba2.so");
  EXPECT_EQ(GetAdapterLibrary(6, path), nullptr);  // no such adapter
  EXPECT_STREQ(path, "");

  // The handle carries the row in its high half and the vendor's handle.
  EXPECT_EQ(HBA_OpenAdapter("first-2"), 0x00000003u);
  // Row 1 shifted into the high half, ORed with vendor handle 8, gives 0x00010008.
  EXPECT_EQ(HBA_OpenAdapter("second-1"), 0x00010008u);
  // Adapter names are matched with strcmp, so case matters.
  EXPECT_EQ(HBA_OpenAdapter("Second-1"), 0u);  // names compare case-sensitively
  EXPECT_EQ(HBA_OpenAdapter("third-0"), 0u);
  EXPECT_EQ(HBA_GetVersion(), 1u);
}

// No configuration was installed. ReadFile fails, and the layer returns before touching any row,
// so row 0 stays in state 0 and no library is opened.
TEST_F(HbaLayerTest, MissingConfigurationLeavesTheTableUntouched) {
  EXPECT_EQ(HBA_LoadLibrary(), HBA_STATUS_ERROR);
  EXPECT_EQ(HbaLibraryRow(0).state, 0);
  EXPECT_EQ(HBA_GetNumberOfAdapters(), 0u);
  EXPECT_TRUE(platform_.opened_libraries().empty());
}

// Every forwarding call must reach libfakehba2.so with the vendor handle 9, taken from the low
// half of 0x00010009.
TEST_F(HbaLayerTest, RoutesEveryForwardingCallToTheOwningLibrary) {
  InstallTwoLibraries();
  HBA_LoadLibrary();
  HBA_GetNumberOfAdapters();
  HBA_HANDLE handle = HBA_OpenAdapter("second-2");
  ASSERT_EQ(handle, 0x00010009u);
  HBA_WWN wwn = {};
  HBA_UINT32 size = 0;
  char buffer[64];
  struct Call {
    const char* traced;  // what the vendor library sees
    bool hasResult;
    std::function<HBA_STATUS(HBA_HANDLE)> call;
  };
  const Call calls[] = {
      {"GetAdapterAttributes", true,
       [](HBA_HANDLE h) {
         HBA_ADAPTERATTRIBUTES a;
         return HBA_GetAdapterAttributes(h, &a);
       }},
      {"GetAdapterPortAttributes", true,
       [](HBA_HANDLE h) {
         HBA_PORTATTRIBUTES a;
         return HBA_GetAdapterPortAttributes(h, 0, &a);
       }},
      {"GetPortStatistics", true,
       [](HBA_HANDLE h) {
         HBA_PORTSTATISTICS s;
         return HBA_GetPortStatistics(h, 5, &s);
       }},
      {"GetDiscoveredPortAttributes", true,
       [](HBA_HANDLE h) {
         HBA_PORTATTRIBUTES a;
         return HBA_GetDiscoveredPortAttributes(h, 0, 0, &a);
       }},
      {"GetPortAttributesByWWN", true,
       [&](HBA_HANDLE h) {
         HBA_PORTATTRIBUTES a;
         return HBA_GetPortAttributesByWWN(h, wwn, &a);
       }},
      {"SendCTPassThru", true, [&](HBA_HANDLE h) { return HBA_SendCTPassThru(h, buffer, 1, buffer, 1); }},
      {"GetFcpTargetMapping", true, [](HBA_HANDLE h) { return HBA_GetFcpTargetMapping(h, nullptr); }},
      {"GetFcpPersistentBinding", true, [](HBA_HANDLE h) { return HBA_GetFcpPersistentBinding(h, nullptr); }},
      {"GetEventBuffer", true, [&](HBA_HANDLE h) { return HBA_GetEventBuffer(h, nullptr, &size); }},
      {"SetRNIDMgmtInfo", true, [](HBA_HANDLE h) { return HBA_SetRNIDMgmtInfo(h, nullptr); }},
      {"GetRNIDMgmtInfo", true, [](HBA_HANDLE h) { return HBA_GetRNIDMgmtInfo(h, nullptr); }},
      {"SendRNID", true, [&](HBA_HANDLE h) { return HBA_SendRNID(h, wwn, 1, buffer, &size); }},
      {"ScsiInquiry", true, [&](HBA_HANDLE h) { return HBA_SendScsiInquiry(h, wwn, 0, 0, 0, buffer, 1, buffer, 1); }},
      {"ReportLUNs", true, [&](HBA_HANDLE h) { return HBA_SendReportLUNs(h, wwn, buffer, 1, buffer, 1); }},
      {"ReadCapacity", true, [&](HBA_HANDLE h) { return HBA_SendReadCapacity(h, wwn, 0, buffer, 1, buffer, 1); }},
      {"RefreshInformation", false,
       [](HBA_HANDLE h) {
         HBA_RefreshInformation(h);
         return HBA_STATUS_OK;
       }},
      {"ResetStatistics", false,
       [](HBA_HANDLE h) {
         HBA_ResetStatistics(h, 0);
         return HBA_STATUS_OK;
       }},
      {"CloseAdapter", false,
       [](HBA_HANDLE h) {
         HBA_CloseAdapter(h);
         return HBA_STATUS_OK;
       }},
  };
  for (const Call& c : calls) {
    ClearTrace();
    EXPECT_EQ(c.call(handle), HBA_STATUS_OK) << c.traced;
    // rfind at position 0 checks that the trace begins with the library, call name and vendor
    // handle.
    EXPECT_EQ(Trace().rfind(std::string("libfakehba2.so ") + c.traced + " 9", 0), 0u) << c.traced << ": " << Trace();
    // A row index of 32 or more is no handle at all.
    ClearTrace();
    // Calls without a result drop the routing error, so their lambdas report OK whatever happens.
    HBA_STATUS invalid = c.hasResult ? HBA_STATUS_ERROR_INVALID_HANDLE : HBA_STATUS_OK;
    // Rows 40 and 32 are both at or beyond kHbaLibraryRows. 32 is the first value past the table,
    // so RouteHandle rejects it before any library is called, and the trace stays empty.
    EXPECT_EQ(c.call((40u << 16) | 9), invalid) << c.traced;
    EXPECT_EQ(c.call((32u << 16) | 9), invalid) << c.traced;
    EXPECT_EQ(Trace(), "") << c.traced;
  }
}

// In this script, "omit" removes an entry point and "fail" makes a call return the given status.
TEST_F(HbaLayerTest, ForwardingReportsTheLibrarysStatusAndWhatIsMissing) {
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so",
                 "omit GetFcpTargetMappingHandler\nomit CloseAdapterHandler\nfail SendRNID 77\n"
                 "adapter a\nfail GetAdapterAttributes 21\n");
  SetHbaConf("fake /usr/lib/libfakehba.so\n");
  HBA_LoadLibrary();
  HBA_GetNumberOfAdapters();
  HBA_HANDLE handle = HBA_OpenAdapter("a");
  ASSERT_NE(handle, 0u);
  HBA_ADAPTERATTRIBUTES attributes;
  HBA_WWN wwn = {};
  HBA_UINT32 size = 0;
  // Forward hands back the vendor's status as it is, without mapping it to a layer status.
  EXPECT_EQ(HBA_GetAdapterAttributes(handle, &attributes), 21u);  // the vendor's status, unchanged
  EXPECT_EQ(HBA_SendRNID(handle, wwn, 1, nullptr, &size), 77u);
  // An entry point the library never registered yields HBA_STATUS_ERROR_NOT_SUPPORTED.
  EXPECT_EQ(HBA_GetFcpTargetMapping(handle, nullptr), HBA_STATUS_ERROR_NOT_SUPPORTED);
  HBA_CloseAdapter(handle);  // no handler: nothing happens
  EXPECT_EQ(TraceCount("CloseAdapter"), 0u);

  // Once the library is unloaded its handles are refused.
  HBA_FreeLibrary();
  // After the unload the row is in state 2. RouteHandle then fails with HBA_STATUS_ERROR before
  // the handler is checked, so even the omitted entry point reports ERROR rather than
  // NOT_SUPPORTED.
  EXPECT_EQ(HBA_GetAdapterAttributes(handle, &attributes), HBA_STATUS_ERROR);
  EXPECT_EQ(HBA_GetFcpTargetMapping(handle, nullptr), HBA_STATUS_ERROR);
}

// States: 0 means never loaded, 1 ready, 2 failed or unloaded. A missing version or load handler,
// or a missing HBA_RegisterLibrary symbol, makes LoadRow return without touching the state. In
// those cases the row stays 0, yet the library stays open.
TEST_F(HbaLayerTest, RowStateFollowsRegistrationVersionAndLoad) {
  struct Case {
    const char* fileName;
    const char* config;
    int state;
  } const cases[] = {
      {"libfakehba.so", "", 1},
      {"libfakehba.so", "fail HBA_RegisterLibrary\n", 2},
      {"libfakehba.so", "version 0\n", 2},
      {"libfakehba.so", "fail LoadLibrary 5\n", 2},
      {"libfakehba.so", "omit GetVersionHandler\n", 0},
      {"libfakehba.so", "omit LoadLibraryHandler\n", 0},
      {"libfakehba-without-HBA_RegisterLibrary.so", "", 0},
  };
  for (const Case& c : cases) {
    // Clears the process-wide table and adapter list and closes any open handle, so each case
    // starts from rows in state 0.
    HbaResetLayerForTesting();
    InstallLibrary("/usr/lib/libfake.so", c.fileName, c.config);
    // The second line names a file that is not installed. Its row keeps the path but gets no
    // handle, and LoadRow leaves its state at 0.
    SetHbaConf("fake\t/usr/lib/libfake.so\nmissing\t/usr/lib/libmissing.so\n");
    ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    EXPECT_EQ(HbaLibraryRow(0).state, c.state) << c.fileName << " " << c.config;
    EXPECT_NE(HbaLibraryRow(0).libraryHandle, nullptr);
    // A library that does not open uses up its row all the same.
    EXPECT_EQ(HbaLibraryRow(1).libraryPath, "/usr/lib/libmissing.so");
    EXPECT_EQ(HbaLibraryRow(1).libraryHandle, nullptr);
    EXPECT_EQ(HbaLibraryRow(1).state, 0);
  }
}

TEST_F(HbaLayerTest, FreeAndReloadKeepTheAdapterList) {
  InstallTwoLibraries();
  HBA_LoadLibrary();
  HBA_GetNumberOfAdapters();
  ClearTrace();
  EXPECT_EQ(HBA_FreeLibrary(), HBA_STATUS_OK);
  // Each of the two ready rows gets exactly one call to its FreeLibraryHandler.
  EXPECT_EQ(TraceCount(" FreeLibrary"), 2u);
  EXPECT_EQ(platform_.open_library_count(), 0);
  EXPECT_EQ(HbaLibraryRow(0).state, 2);
  // The unloaded library's code is never called: the open fails at once.
  EXPECT_EQ(HBA_OpenAdapter("second-0"), 0u);
  EXPECT_EQ(TraceCount("OpenAdapter"), 0u);
  EXPECT_EQ(HBA_FreeLibrary(), HBA_STATUS_OK);
  EXPECT_EQ(TraceCount(" FreeLibrary"), 2u);  // rows not in state 1 are left alone

  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  // Only HBA_GetNumberOfAdapters rebuilds the list, so the six entries from before the unload
  // remain. They point at rows that the reload refilled in the same order.
  EXPECT_EQ(HbaAdapterListSize(), 6);
  EXPECT_EQ(HBA_OpenAdapter("second-0"), 0x00010007u);
}

TEST_F(HbaLayerTest, SurplusLibrariesAndAdaptersAreIgnored) {
  std::string conf;
  for (int i = 0; i < 34; ++i) conf += "lib" + std::to_string(i) + "\t/usr/lib/lib" + std::to_string(i) + ".so\n";
  std::string adapters;
  for (int i = 0; i < 70; ++i) adapters += "adapter a" + std::to_string(i) + "\n";
  InstallLibrary("/usr/lib/lib31.so", "libfakehba.so", adapters);
  SetHbaConf(conf);
  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  ASSERT_EQ(platform_.opened_libraries().size(), 32u);
  EXPECT_EQ(platform_.opened_libraries().back(), "/usr/lib/lib31.so");
  EXPECT_EQ(HbaLibraryRow(31).state, 1);
  // All 70 adapters come from row 31, and the list stops at kHbaMaxAdapters.
  EXPECT_EQ(HBA_GetNumberOfAdapters(), 64u);
  char name[64];
  ASSERT_EQ(HBA_GetAdapterName(63, name), HBA_STATUS_OK);
  EXPECT_STREQ(name, "a63");
  EXPECT_EQ(HBA_GetAdapterName(64, name), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  // a31 is the 32nd adapter of its library. The fake's vendor handle for it, 32, goes in the low
  // half, and row 31 in the high half.
  EXPECT_EQ(HBA_OpenAdapter("a31"), (31u << 16) | 32u);
}

TEST_F(HbaLayerTest, LongNamesAndPathsAreCutToTheirSlots) {
  std::string longAdapter(100, 'n');
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so",
                 "adapter " + longAdapter + "\nadapter short\nname-unterminated\nadapter third\n");
  std::string longPath = "/usr/lib/" + std::string(300, 'p') + ".so";
  SetHbaConf(std::string(100, 'L') + "\t/usr/lib/libfakehba.so\nlong\t" + longPath + "\n");
  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  // A 100-character name is cut to 63 characters plus NUL to fit its 64-byte slot. The long path
  // is likewise cut to 255 characters.
  EXPECT_EQ(HbaLibraryRow(0).libraryName, std::string(63, 'L'));
  EXPECT_EQ(HbaLibraryRow(1).libraryPath, longPath.substr(0, 255));
  ASSERT_EQ(HBA_GetNumberOfAdapters(), 3u);
  char name[64];
  HBA_GetAdapterName(0, name);
  EXPECT_EQ(std::string(name), std::string(63, 'n'));
  HBA_GetAdapterName(1, name);  // the library left the name without its terminator
  // The layer writes a NUL into the last byte of its 256-byte buffer before copying, so the name
  // still ends at 63 characters: 5 plus 58.
  EXPECT_EQ(std::string(name), "short" + std::string(58, 'x'));
  HBA_GetAdapterName(2, name);
  EXPECT_STREQ(name, "third");
}

TEST_F(HbaLayerTest, TheTailOfALongCommentLineIsNeverLoaded) {
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter hidden\n");
  InstallLibrary("/usr/lib/libfakehba2.so", "libfakehba2.so", "adapter listed\n");
  std::string conf = "#";
  conf.append(510, '-');
  // "#" and 510 dashes fill exactly 511 characters. The "fake" entry after them on the same line
  // is dropped by the splitter, so row 0 becomes "listed" and libfakehba.so is never opened.
  conf += "fake\t/usr/lib/libfakehba.so\nlisted\t/usr/lib/libfakehba2.so\n";
  SetHbaConf(conf);
  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  EXPECT_EQ(HbaLibraryRow(0).libraryName, "listed");
  EXPECT_EQ(HbaLibraryRow(1).libraryName, "");
  EXPECT_EQ(HBA_GetNumberOfAdapters(), 1u);
  EXPECT_EQ(TraceCount("libfakehba.so "), 0u);
}

TEST_F(HbaLayerTest, ALibraryListedTwiceIsLoadedOnce) {
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter a\nadapter b\n");
  // The same file under another spelling of its path.
  platform_.RedirectLibrary("/usr/lib/./libfakehba.so", std::string(FCHBA_BINARY_DIR) + "/lib/./libfakehba.so");
  InstallLibrary("/usr/lib/libfakehba2.so", "libfakehba2.so", "adapter c\n");
  SetHbaConf(
      "one\t/usr/lib/libfakehba.so\ntwo\t/usr/lib/./libfakehba.so\nthree\t/usr/lib/libfakehba.so\n"
      "other\t/usr/lib/libfakehba2.so\n");
  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  EXPECT_EQ(HBA_GetNumberOfAdapters(), 3u);
  // Registration runs once for each distinct library: rows 0 and 3.
  EXPECT_EQ(TraceCount("HBA_RegisterLibrary"), 2u);
  // The skipped rows keep their place but hold no library.
  EXPECT_EQ(HbaLibraryRow(1).libraryName, "two");
  EXPECT_EQ(HbaLibraryRow(1).libraryHandle, nullptr);
  EXPECT_EQ(HbaLibraryRow(2).state, 0);
  EXPECT_EQ(HbaLibraryRow(3).state, 1);
  EXPECT_EQ(platform_.open_library_count(), 2);
  // A reload skips them again.
  HBA_FreeLibrary();
  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  // The reload repeats the same skips, adding two more registrations for a total of four.
  EXPECT_EQ(TraceCount("HBA_RegisterLibrary"), 4u);
  EXPECT_EQ(HbaLibraryRow(0).state, 1);
  EXPECT_EQ(HbaLibraryRow(1).libraryHandle, nullptr);
}

TEST_F(HbaLayerTest, AnOpenThatLooksLikeAFailureIsClosedAgain) {
  // Row 0 and a vendor handle whose low half is 0 make the handle 0.
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter a\nhandle 0x10000\nadapter b\nhandle 0x10005\n");
  SetHbaConf("fake /usr/lib/libfakehba.so\n");
  HBA_LoadLibrary();
  HBA_GetNumberOfAdapters();
  EXPECT_EQ(HBA_OpenAdapter("a"), 0u);
  // The layer closes that open again with the full vendor handle, 65536, not the cut one.
  EXPECT_EQ(TraceCount("CloseAdapter 65536"), 1u);
  // 0x10005 is cut to its low half, 5. The earlier close stays the only one traced.
  EXPECT_EQ(HBA_OpenAdapter("b"), 5u);  // otherwise the vendor handle is cut to its low half
  EXPECT_EQ(TraceCount("CloseAdapter"), 1u);
}

TEST_F(HbaLayerTest, NegativeAdapterCountListsNothing) {
  // The count is read as a signed 32-bit value, so -3 stops the index loop before its first pass.
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "count -3\nadapter a\n");
  SetHbaConf("fake /usr/lib/libfakehba.so\n");
  HBA_LoadLibrary();
  EXPECT_EQ(HBA_GetNumberOfAdapters(), 0u);
}

}  // namespace
