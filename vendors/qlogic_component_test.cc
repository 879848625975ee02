/*
 * Checks the QLogic component's version trimming, catalogue lookup order, exit-code table and
 * flash run, using a scratch folder for the log and a FakePlatform that records shell and session
 * commands. Each flash case builds its own FakePlatform and installs it through ScopedPlatform
 * before creating the component, so no case sees commands recorded by another.
 */
#include "vendors/qlogic_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/flash_engine.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

TEST(QLogicNormalizeVersion, CutsAtTheFirstBlankAndDropsTheFirstVDot) {
  // Each pair is the reported text and the expected result; together they fix the order of the two
  // steps, that only the first "v." goes, and that only a space cuts.
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"v.2.02 (x86)", L"2.02"},
      {L"1.90", L"1.90"},
      {L"3.1v.2", L"3.12"},
      {L"v.v.1", L"v.1"},      // only the first "v." goes
      {L"2.02 v.1", L"2.02"},  // the cut comes first
      {L" v.2.02", L""},
      {L"V.2.02", L"V.2.02"},            // letter case counts
      {L"2.02\t(x86)", L"2.02\t(x86)"},  // only a blank cuts
      {L"", L""},
  };
  ScratchFolder folder;
  QLogicComp::CComponent component(folder.Path("log"));
  for (const auto& [reported, expected] : kCases) {
    EXPECT_EQ(component.NormalizeVersion(reported), expected) << reported;
  }
}

TEST(QLogicFindReferenceIndex, ExactMatchFirstThenTheFirstDeviceIdContainingTheKey) {
  ScratchFolder folder;
  QLogicComp::CComponent component(folder.Path("log"));
  // Catalogue indices 0 to 4: index 1 holds two ids separated by a blank, while indices 3 and 4
  // differ from some keys only in letter case, and index 4 also has a text prefix.
  for (const wchar_t* id : {L"1077.2532.1077.0167", L"1077.2532.1077.0168 1077.2532.1077.0169", L"1077.2532.1077.0169",
                            L"1077.ABCD.1077.EF01", L"list: 1077.abcd.1077.0200"}) {
    ReferenceDevice device;
    device.device_id = id;
    component.catalogue.devices.push_back(device);
  }
  // Key 1077.2532.1077.0169 is contained in index 1 but equals index 2, so the exact pass has to
  // cover the whole catalogue before containment is tried.
  const std::pair<const wchar_t*, int> kCases[] = {
      {L"1077.2532.1077.0167", 0}, {L"1077.2532.1077.0169", 2},  // an exact match beats an earlier containing one
      {L"1077.2532.1077.0168", 1},                               // contained in a list of keys
      {L"1077.abcd.1077.ef01", 3},                               // exact, ignoring case
      {L"1077.ABCD.1077.0200", 4},                               // contained, ignoring case
      {L"1077.0169", 1},                                         // the subsystem part alone: the first that contains it
      {L"1077.2532", 0},           {L"1077.9999.1077.0167", -1}, {L"", -1},  // no identity: never contained
  };
  for (const auto& [key, expected] : kCases) {
    EXPECT_EQ(component.FindReferenceIndex(key), expected) << key;
  }
}

TEST(QLogicFindReferenceIndex, AnEmptyKeyStillFindsAnEmptyDeviceIdByTheBaseRule) {
  ScratchFolder folder;
  QLogicComp::CComponent component(folder.Path("log"));
  for (const wchar_t* id : {L"1077.2532.1077.0167", L""}) {
    ReferenceDevice device;
    device.device_id = id;
    component.catalogue.devices.push_back(device);
  }
  // The exact rule finds the empty device_id at index 1; the containment fallback never accepts an
  // empty key, so index 0 is not returned even though every string contains the empty one.
  EXPECT_EQ(component.FindReferenceIndex(L""), 1);
}

TEST(QLogicEngineExitCodes, MapToTheComponentResults) {
  struct Range {
    int first, last;
    int result;  // -1: the code itself
  };
  // The ranges cover every code from 0 to 255; a result of -1 means the code comes back unchanged,
  // e.g. 12 stays 12 while 14 becomes 7.
  const Range kRanges[] = {
      {0, 0, 1},    {1, 1, 3},   {2, 10, 7},    {11, 13, -1},   {14, 14, 7},
      {15, 15, -1}, {16, 17, 7}, {18, 126, -1}, {127, 255, -1},
  };
  for (const Range& range : kRanges) {
    for (int code = range.first; code <= range.last; ++code) {
      EXPECT_EQ(QLogicComp::ResultForEngineExitCode(code), range.result < 0 ? code : range.result) << code;
    }
  }
}

TEST(QLogicFlash, PassesSilentBeforeForceAndAppendsTheStreamsToTheLog) {
  struct Case {
    bool silent, force;
    const char* command;
  };
  const Case kCases[] = {
      {false, false, "./orvaqlafwupdate"},
      {true, false, "./orvaqlafwupdate /s"},
      {false, true, "./orvaqlafwupdate /f"},
      {true, true, "./orvaqlafwupdate /s /f"},
  };
  for (const Case& c : kCases) {
    fchba::testing::FakePlatform platform;
    fchba::ScopedPlatform scoped(platform);
    ScratchFolder folder;
    QLogicComp::CComponent component(folder.Path("log"));
    component.log.quiet = true;
    component.silent = c.silent;
    component.force = c.force;
    EXPECT_EQ(component.Flash(), 1) << c.command;
    // Only chmod goes through the plain shell; the engine command runs in a session, and the
    // expected strings show silent's /s coming before force's /f.
    EXPECT_EQ(platform.shell_commands(), std::vector<std::string>{"chmod 755 ./orvaqlafwupdate"});
    EXPECT_EQ(platform.session_commands(), std::vector<std::string>{c.command});
    // The session writes to the component's own log file, which is how the engine's streams end up
    // appended to the log.
    EXPECT_EQ(platform.session_logs(), std::vector<std::string>{folder.Path("log")});
    EXPECT_EQ(folder.Read("log"),
              "Executing flash engine: " + std::string(c.command) + "\nFlash Engine exit code: 0\n");
  }
}

TEST(QLogicFlash, LogsTheEngineExitCodeAndReturnsItsMapping) {
  struct Case {
    int waitStatus;
    int exitCode;
    int result;
  };
  // waitStatus is the raw status the fake returns: an exit code sits in the high byte (14 << 8
  // gives 14), a signal number in the low bits (9 gives 128 + 9 = 137), and -1 means no shell,
  // which gives 255.
  const Case kCases[] = {
      {14 << 8, 14, 7}, {11 << 8, 11, 11},    {9, 137, 137},   // killed: never a completed flash
      {2, 130, 130},    {127 << 8, 127, 127}, {-1, 255, 255},  // no shell
  };
  for (const Case& c : kCases) {
    fchba::testing::FakePlatform platform;
    fchba::ScopedPlatform scoped(platform);
    ScratchFolder folder;
    platform.SetShellStatus("./orvaqlafwupdate", c.waitStatus);
    QLogicComp::CComponent component(folder.Path("log"));
    component.log.quiet = true;
    EXPECT_EQ(component.Flash(), c.result) << c.waitStatus;
    EXPECT_EQ(folder.Read("log"),
              "Executing flash engine: ./orvaqlafwupdate\nFlash Engine exit code: " + std::to_string(c.exitCode) + "\n")
        << c.waitStatus;
  }
}

TEST(QLogicFlash, RunsTheEngineEvenWhenChmodFails) {
  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped(platform);
  // chmod exits with 1, yet the engine still runs once, and its status of 0 gives result 1.
  platform.SetShellStatus("chmod 755 ./orvaqlafwupdate", 1 << 8);
  ScratchFolder folder;
  QLogicComp::CComponent component(folder.Path("log"));
  component.log.quiet = true;
  EXPECT_EQ(component.Flash(), 1);
  EXPECT_EQ(platform.session_commands().size(), 1u);
}

}  // namespace
