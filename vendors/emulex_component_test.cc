/*
 * Drives the Emulex component against a fake platform and a fake kit. It covers PadToFour on its
 * own, discovery from set query output, each way kit preparation can fail, the private kit folder
 * and its removal, and where unzip's messages go. It also covers the flash command with its
 * exit-code mapping, and NormalizeVersion. Tests that need a fresh platform for every case build
 * their own instead of using the fixture. Checks compare the recorded commands (captured, plain
 * shell, session) and the exact text of the log file.
 */
#include "vendors/emulex_component.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "driver/flash_engine.h"
#include "tests/support/fake_emulex_kit.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_support.h"

namespace {

using fchba::ScopedPlatform;
using fchba::testing::FakePlatform;
using fchba::testing::ScratchFolder;

using fchba::testing::AddFakeEmulexKit;

// These are the exact commands the fake kit answers to. kUpdate and kForce hold two spaces because
// Flash adds a blank after the quoted script and the option starts with another.
const char* const kUnzip = fchba::testing::kFakeKitUnzip;
const char* const kChmod = fchba::testing::kFakeKitChmod;
const char* const kQuery = fchba::testing::kFakeKitQuery;
const std::string kUpdate = fchba::testing::kFakeKitScript + std::string("  /update");
const std::string kForce = fchba::testing::kFakeKitScript + std::string("  /f");

TEST(PadToFour, PrependsZerosUpToFourCharacters) {
  // An empty text gets four zeros, and a NUL counts as one character, so it gets three. Texts of
  // four characters or more, such as "10DF0", come back unchanged.
  const std::pair<std::string, std::string> kCases[] = {
      {"", "0000"},
      {"1", "0001"},
      {"F1", "00F1"},
      {"abc", "0abc"},
      {"10DF", "10DF"},
      {"10DF0", "10DF0"},
      {"123456789", "123456789"},
      {std::string("\0", 1), std::string("000\0", 4)},
  };
  for (const auto& [text, padded] : kCases) EXPECT_EQ(EmulexComp::CComponent::PadToFour(text), padded) << text;
}

class EmulexComponentTest : public ::testing::Test {
 protected:
  EmulexComponentTest() : component_(scratch_.Path("Component.log")) {
    AddFakeEmulexKit(platform_);
    component_.log.quiet = true;
    // The first key is written in lower case and the second in upper case, while the query lines
    // use the other case. A key is therefore found whatever its case, and the device keeps the
    // case the query used.
    component_.catalogue.devices = {
        {L"Firmware", L"10df.f100.10df.00f1", L"LPx-1000", L"201A12", L"503A8", L"", L"120"},
        {L"Firmware", L"19A2.0710.10DF.E602", L"OCx-2000", L"4051", L"", L"", L"60"},
    };
  }

  // Devices pile up in the report across calls, so the loops clear it before each case.
  std::vector<DiscoveredDevice> DiscoverWith(const std::string& queryOutput) {
    platform_.SetCaptureOutput(kQuery, queryOutput);
    EXPECT_TRUE(component_.Discover());
    return component_.report.devices;
  }

  ScratchFolder scratch_;
  FakePlatform platform_;
  ScopedPlatform scoped_{platform_};
  EmulexComp::CComponent component_;
};

// An empty query still runs the whole preparation. Unzip and the query are captured for their
// output, the chmod runs as a plain shell command, and the log ends at "done".
TEST_F(EmulexComponentTest, PreparesTheKitThenQueriesIt) {
  DiscoverWith("");
  EXPECT_EQ(platform_.captured_commands(), (std::vector<std::string>{kUnzip, kQuery}));
  EXPECT_EQ(platform_.shell_commands(), (std::vector<std::string>{kChmod}));
  EXPECT_EQ(scratch_.Read("Component.log"), "Preparing the Emulex Kit...done\n");
  EXPECT_TRUE(component_.report.type.empty());
}

TEST_F(EmulexComponentTest, ParsesQueryLines) {
  struct Case {
    const char* label;
    std::string line;
    std::wstring deviceId;  // empty: no device
    std::wstring firmware, boot;
  };
  // SSID=F1 is padded to 00F1, so these identifiers give the first catalogue key; kOceIds pads 710
  // to 0710 and gives the second.
  const std::string kIds = "PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, ";
  const std::string kOceIds = "PCI ID=710, VID=19A2, SSID=E602, SVID=10DF, ";
  // Values behind Firmware= and Boot Code= lose their first two characters ("US201A12" gives
  // "201A12"), and two or fewer leave nothing. \w stops at "\r" and at NUL, so either one right
  // after a value keeps the comma from following and the line is skipped. A trailing "\r" falls to
  // the closing ".*". The name group runs to the last comma before "PCI ID=", so "Family=xOCex"
  // lands in the name and drops the boot code. A later "Family=OCe" or a lower-case "oce" does
  // not.
  const Case kCases[] = {
      {"plain", "HBA=A, " + kIds + "Firmware=US201A12, Boot Code=UU503A8", L"10DF.F100.10DF.00F1", L"201A12", L"503A8"},
      {"fields between", "HBA=A, Port=0, " + kIds + "Extra=1, Firmware=US1, Boot Code=UU5, Driver=2",
       L"10DF.F100.10DF.00F1", L"1", L"5"},
      {"carriage return", "HBA=A, " + kIds + "Firmware=US201A12, Boot Code=UU503A8\r", L"10DF.F100.10DF.00F1",
       L"201A12", L"503A8"},
      {"carriage return inside", "HBA=A\r, " + kIds + "Firmware=US2\r, Boot Code=UU5", L"", L"", L""},
      {"two characters", "HBA=A, " + kIds + "Firmware=US, Boot Code=UU", L"10DF.F100.10DF.00F1", L"", L""},
      {"one character", "HBA=A, " + kIds + "Firmware=U, Boot Code=U", L"10DF.F100.10DF.00F1", L"", L""},
      {"OCe name", "HBA=OCe-X1, " + kOceIds + "Firmware=FW4051, Boot Code=BC7", L"19A2.0710.10DF.E602", L"4051", L""},
      {"OCe in a field before PCI ID", "HBA=X, Family=xOCex, " + kOceIds + "Firmware=FW4051, Boot Code=BC7",
       L"19A2.0710.10DF.E602", L"4051", L""},
      {"OCe after PCI ID", "HBA=X, " + kOceIds + "Firmware=FW4051, Boot Code=BC7, Family=OCe", L"19A2.0710.10DF.E602",
       L"4051", L"7"},
      {"oce in lower case", "HBA=oce, " + kOceIds + "Firmware=FW4051, Boot Code=BC7", L"19A2.0710.10DF.E602", L"4051",
       L"7"},
      {"identifier of five", "HBA=A, PCI ID=F1000, VID=10DF, SSID=F1, SVID=10DF, Firmware=US2, Boot Code=UU5", L"", L"",
       L""},
      {"no comma after the firmware", "HBA=A, " + kIds + "Firmware=US2 Boot Code=UU5", L"", L"", L""},
      {"not at the start", "xHBA=A, " + kIds + "Firmware=US2, Boot Code=UU5", L"", L"", L""},
      {"unlisted key", "HBA=A, PCI ID=F101, VID=10DF, SSID=F1, SVID=10DF, Firmware=US2, Boot Code=UU5", L"", L"", L""},
      {"NUL in the name", std::string("HBA=A\0B, ", 9) + kIds + "Firmware=US2, Boot Code=UU5", L"10DF.F100.10DF.00F1",
       L"2", L"5"},
      {"NUL in the firmware", "HBA=A, " + kIds + std::string("Firmware=US\0002, Boot Code=UU5", 29), L"", L"", L""},
  };
  for (const Case& c : kCases) {
    component_.report.devices.clear();
    // Each line is passed with its line feed, the form the kit prints.
    std::vector<DiscoveredDevice> devices = DiscoverWith(c.line + "\n");
    if (c.deviceId.empty()) {
      EXPECT_TRUE(devices.empty()) << c.label;
      continue;
    }
    // ASSERT ends the case before an empty device or item list is indexed.
    ASSERT_EQ(devices.size(), 1u) << c.label;
    EXPECT_EQ(devices[0].device_id, c.deviceId) << c.label;
    ASSERT_EQ(devices[0].fw_items.size(), 2u) << c.label;
    EXPECT_EQ(devices[0].fw_items[0].active_version, c.firmware) << c.label;
    EXPECT_EQ(devices[0].fw_items[1].active_version, c.boot) << c.label;
  }
}

TEST_F(EmulexComponentTest, FillsBothItemsFromTheCatalogue) {
  // The lower-case query gives a lower-case device_id. Model, versions and duration come from the
  // second catalogue entry, and active 4052 against catalogue 4051 gives "downgrade".
  std::vector<DiscoveredDevice> devices =
      DiscoverWith("HBA=OCe-X, PCI ID=0710, VID=19a2, SSID=e602, SVID=10df, Firmware=FW4052, Boot Code=BC1\n");
  ASSERT_EQ(devices.size(), 1u);
  const DiscoveredDevice& d = devices[0];
  EXPECT_EQ(d.device_id, L"19a2.0710.10df.e602");
  EXPECT_EQ(d.product_id, L"OCx-2000");
  // The query carries no bus position, so these fields stay empty.
  EXPECT_EQ(d.busnumber + d.reserved + d.funcnumber, L"");
  ASSERT_EQ(d.fw_items.size(), 2u);
  const FirmwareItem& fw = d.fw_items[0];
  const FirmwareItem& boot = d.fw_items[1];
  // Only the firmware item is marked shared "no"; the boot item leaves it empty.
  EXPECT_EQ(std::vector<std::wstring>({fw.type, fw.firmware_id, fw.version, fw.active_version, fw.action, fw.duration,
                                       fw.message, fw.shared}),
            std::vector<std::wstring>({L"Firmware", L"", L"4051", L"4052", L"downgrade", L"60", L"", L"no"}));
  // An empty bios against an empty active version: equal.
  EXPECT_EQ(std::vector<std::wstring>({boot.type, boot.firmware_id, boot.version, boot.active_version, boot.action,
                                       boot.duration, boot.message, boot.shared}),
            std::vector<std::wstring>({L"Boot BIOS ROM", L"", L"", L"", L"rewrite", L"60", L"", L""}));
}

TEST_F(EmulexComponentTest, SplitsLinesAtLineFeedsOnly) {
  const std::string kLine = "HBA=A, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US2, Boot Code=UU5";
  // Empty lines, a line holding only a NUL, and a final line feed add nothing. A last line without
  // a line feed still counts.
  const std::pair<std::string, size_t> kCases[] = {
      {kLine, 1},
      {kLine + "\n" + kLine, 2},
      {kLine + "\n\n" + kLine + "\n", 2},
      {kLine + "\r" + kLine, 1},  // one line: its name runs to the last suitable comma
      {"\n" + kLine + std::string("\n\0\n", 3) + kLine + "\n\n", 2},
      {"ERROR", 0},
  };
  for (const auto& [output, count] : kCases) {
    component_.report.devices.clear();
    EXPECT_EQ(DiscoverWith(output).size(), count) << output;
  }
}

TEST_F(EmulexComponentTest, ReadsAdapterLinesOfAnyLength) {
  const std::string kLine = "HBA=A, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US2, Boot Code=UU5, x=";
  // Each long part is 1 MiB (1 << 20 bytes); the tail after "x=" falls to the closing ".*".
  const std::string tail(1u << 20, 'y');
  // A long name, a long tail, and a long line of labels that never matches.
  std::string labels = "HBA=x";
  while (labels.size() < (1u << 20)) labels += ", PCI ID=12345, VID=1, SSID=1, SVID=1, Firmware=1, Boot Code=";
  // kLine.substr(5) drops "HBA=A", so the tail becomes the adapter name. This last line has no
  // line feed and still counts, giving two devices together with the first line.
  const std::string longName = "HBA=" + tail + kLine.substr(5);
  EXPECT_EQ(DiscoverWith(kLine + tail + "\n" + labels + "\n" + longName).size(), 2u);
}

// Every case expects Discover to fail, with no devices and a log holding only the FAILED line. The
// captured commands show how far preparation got before it stopped.
TEST(EmulexComponent, AKitThatCannotBePreparedFailsDiscovery) {
  struct Case {
    const char* label;
    void (*arrange)(FakePlatform&);
    std::vector<std::string> captured;  // the commands run for their output
  };
  const std::vector<std::string> kUnzipOnly = {kUnzip}, kBoth = {kUnzip, kQuery};
  // Unzip status 9 << 8 is exit code 9, above the 1 still accepted. 126 << 8 and 127 << 8 are a
  // query the shell could not run. Output one byte past kQueryOutputLimit is expected to fail the
  // capture.
  const Case kCases[] = {
      {"no archive", [](FakePlatform& p) { p.AddDirectory("elxflashStandalone"); }, {}},
      {"two archives",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.AddFile("elxflashStandalone-old.zip", "");
       },
       {}},
      {"no private folder",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.SetPrivateFolder("");
       },
       {}},
      {"unzip fails",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.SetCaptureStatus(kUnzip, 9 << 8);
       },
       kUnzipOnly},
      {"unzip cannot start",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.SetCaptureFails(kUnzip);
       },
       kUnzipOnly},
      {"no kit folder", [](FakePlatform& p) { p.AddFile("elxflashStandalone.zip", ""); }, kUnzipOnly},
      {"kit folder without the script",
       [](FakePlatform& p) {
         p.AddFile("elxflashStandalone.zip", "");
         // fchba-kit-FAKE01 is the folder the fake platform hands out as the private folder; the
         // same name is the one removed in a later test.
         p.AddDirectory("fchba-kit-FAKE01/elxflashStandalone");
         // The script is not at lx/elxflash.sh under the kit folder, so the folder is not taken as
         // a kit.
         p.AddFile("fchba-kit-FAKE01/elxflashStandalone/elxflash.sh", "");
       },
       kUnzipOnly},
      {"two kit folders",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         AddFakeEmulexKit(p, "elxflashStandalone-2");
       },
       kUnzipOnly},
      {"query cannot start",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.SetCaptureFails(kQuery);
       },
       kBoth},
      {"query not executable",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.SetCaptureStatus(kQuery, 126 << 8);
       },
       kBoth},
      {"query not found",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.SetCaptureStatus(kQuery, 127 << 8);
       },
       kBoth},
      {"query output beyond its limit",
       [](FakePlatform& p) {
         AddFakeEmulexKit(p);
         p.SetCaptureOutput(kQuery, std::string(EmulexComp::kQueryOutputLimit + 1, '\n'));
       },
       kBoth},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    ScratchFolder scratch;
    FakePlatform platform;
    ScopedPlatform scoped(platform);
    c.arrange(platform);
    {
      // The component lives in its own block, so its destructor has run before the log and the
      // commands are checked.
      EmulexComp::CComponent component(scratch.Path("Component.log"));
      component.log.quiet = true;
      EXPECT_FALSE(component.Discover());
      EXPECT_TRUE(component.report.devices.empty());
    }
    EXPECT_EQ(scratch.Read("Component.log"), "Preparing the Emulex Kit...FAILED!\n");
    EXPECT_EQ(platform.captured_commands(), c.captured);
  }
}

TEST(EmulexComponent, UsesTheKitItUnpackedAndRemovesItAtTheEnd) {
  ScratchFolder scratch;
  FakePlatform platform;
  ScopedPlatform scoped(platform);
  AddFakeEmulexKit(platform);
  // A kit unpacked by an earlier run, beside the archive, is never used.
  platform.AddDirectory("elxflashStandalone");
  platform.AddFile("elxflashStandalone/lx/elxflash.sh", "");
  platform.SetCaptureStatus(kUnzip, 1 << 8);  // warnings only
  {
    EmulexComp::CComponent component(scratch.Path("Component.log"));
    component.log.quiet = true;
    EXPECT_TRUE(component.Discover());
    // The kit folder stays while the component lives; destruction then removes fchba-kit-FAKE01
    // and nothing else.
    EXPECT_TRUE(platform.removed_trees().empty());
  }
  EXPECT_EQ(platform.captured_commands(), (std::vector<std::string>{kUnzip, kQuery}));
  EXPECT_EQ(platform.removed_trees(), std::vector<std::string>{"fchba-kit-FAKE01"});
}

TEST(EmulexComponent, UnzipsMessagesGoToTheLogAloneAfterTheKitsLine) {
  struct Case {
    int unzipStatus;
    const char* messages;  // what unzip printed, on either stream
    const char* line;      // the kit's line
    const char* logged;    // what follows it in the log
  };
  const Case kCases[] = {
      {9 << 8, "unzip:  cannot find zipfile directory\n", "FAILED!\n", "unzip:  cannot find zipfile directory\n"},
      {1 << 8, "warning: stripped absolute path", "done\n", "warning: stripped absolute path\n"},
      {0, "", "done\n", ""},
  };
  // No quiet flag is set here: stdout is captured to show that the console gets only the progress
  // line. The log gets that line plus unzip's messages, with a line feed added when they lack one.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.messages);
    ScratchFolder scratch;
    FakePlatform platform;
    ScopedPlatform scoped(platform);
    AddFakeEmulexKit(platform);
    platform.SetCaptureStatus(kUnzip, c.unzipStatus);
    platform.SetCaptureOutput(kUnzip, c.messages);
    ::testing::internal::CaptureStdout();
    {
      EmulexComp::CComponent component(scratch.Path("Component.log"));
      component.PrepareKit();
    }
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, std::string("Preparing the Emulex Kit...") + c.line);
    EXPECT_EQ(scratch.Read("Component.log"), console + c.logged);
  }
}

// A kit that cannot be prepared ends discovery before the query.
class FailingKit : public EmulexComp::CComponent {
 public:
  using CComponent::CComponent;
  // PrepareKit is virtual, so this override is what Discover calls, and this platform holds no kit
  // at all.
  int PrepareKit() override { return 1; }
};

TEST(EmulexComponent, DiscoveryFailsWhenTheKitIsNotPrepared) {
  ScratchFolder scratch;
  FakePlatform platform;
  ScopedPlatform scoped(platform);
  FailingKit component(scratch.Path("Component.log"));
  EXPECT_FALSE(component.Discover());
  EXPECT_TRUE(platform.captured_commands().empty());
}

TEST_F(EmulexComponentTest, FlashRunsTheScriptAndMapsItsExitCode) {
  struct Case {
    bool force;
    int waitStatus;
    int engineCode;
    int result;
  };
  // A wait status of 1 << 8 logs 1, SIGKILL alone logs 128 + 9 = 137, SIGTERM logs 143 and -1 logs
  // 255. Then 0 gives 1, 1 gives 3, 2 to 6 give 7, and any other code passes through, so 7 stays
  // 7.
  const Case kCases[] = {
      {false, 0 << 8, 0, 1}, {true, 0 << 8, 0, 1},       {false, 1 << 8, 1, 3},       {false, 2 << 8, 2, 7},
      {false, 6 << 8, 6, 7}, {false, 7 << 8, 7, 7},      {false, 126 << 8, 126, 126}, {false, 255 << 8, 255, 255},
      {false, -1, 255, 255}, {false, SIGKILL, 137, 137}, {true, SIGTERM, 143, 143},
  };
  for (const Case& c : kCases) {
    ScratchFolder scratch;
    FakePlatform platform;
    ScopedPlatform scoped(platform);
    AddFakeEmulexKit(platform);
    EmulexComp::CComponent component(scratch.Path("Component.log"));
    component.log.quiet = true;
    component.force = c.force;
    // Flash runs the script path that preparation during discovery set.
    ASSERT_TRUE(component.Discover());
    // The engine's output goes to the component's own log, and the line
    // shows where.
    const std::string command = c.force ? kForce : kUpdate;
    // The logged command adds redirections into the component log, while the session is given the
    // bare command.
    const std::string shown = command + EngineLogRedirections(scratch.Path("Component.log"));
    platform.SetShellStatus(command, c.waitStatus);
    EXPECT_EQ(component.Flash(), c.result) << c.waitStatus;
    // The chmod from preparation is still the only plain shell command, because Flash runs none of
    // its own.
    EXPECT_EQ(platform.shell_commands(), std::vector<std::string>{kChmod}) << c.waitStatus;
    EXPECT_EQ(platform.session_commands(), std::vector<std::string>{command}) << c.waitStatus;
    EXPECT_EQ(platform.session_logs(), std::vector<std::string>{scratch.Path("Component.log")}) << c.waitStatus;
    EXPECT_EQ(scratch.Read("Component.log"), "Preparing the Emulex Kit...done\nExecuting flash engine: " + shown +
                                                 "\nFlash Engine exit code: " + std::to_string(c.engineCode) + "\n")
        << c.waitStatus;
  }
}

TEST(EmulexNormalizeVersion, CutsAtTheFirstBlank) {
  // Only a space cuts the text: a leading space leaves it empty, and a tab is kept.
  const std::pair<std::wstring, std::wstring> kCases[] = {
      {L"", L""}, {L"2.01a12", L"2.01a12"}, {L"2.01 a12 b", L"2.01"}, {L" 2.01", L""}, {L"2.01\t3", L"2.01\t3"},
  };
  ScratchFolder scratch;
  EmulexComp::CComponent component(scratch.Path("Component.log"));
  for (const auto& [version, normalized] : kCases) EXPECT_EQ(component.NormalizeVersion(version), normalized);
}

}  // namespace
