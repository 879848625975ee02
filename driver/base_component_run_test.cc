/*
 * Exercises CBaseCmp::Run from start to finish through a scripted subclass. Its Discover adds
 * devices whose firmware items carry chosen action words, and its Flash returns a chosen code.
 * Each run starts in a scratch working folder with a fake platform installed for the test's scope
 * and, when the case asks for one, a catalogue file. The tests capture standard output and check
 * the exit code, the console text after the loading banner, that the log file holds the same text,
 * and how often discovery and flash ran. Separate fixtures cover quiet mode, when the catalogue is
 * loaded, flushing before the flash, the flash lock and stop signals. A last suite checks how the
 * actions are ranked.
 */
#include <signal.h>
#include <stdio_ext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/base_component.h"
#include "driver/flash_lock.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run_console.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

using fchba::testing::kRunLoading;
// Console text that follows kRunLoading once the catalogue has loaded. When the catalogue is
// missing or malformed, the tests expect "FAILED!\n" in its place.
const char kLoaded[] = "done.\nPerforming discovery...\n";
// The smallest good catalogue: one device of type Boot whose device_id equals the id that
// ScriptedComponent gives every discovered device.
const char kCatalogue[] =
    "<tolvo_fchba_reference><devices><device><type value=\"Boot\"/>"
    "<device_id value=\"1077.2532.1077.0167\"/></device></devices></tolvo_fchba_reference>";

// A component whose discovery and flash a test scripts: each inner list is
// one discovered device with the actions of its firmware items.
class ScriptedComponent : public CBaseCmp {
 public:
  explicit ScriptedComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

  // Appends to report.devices without clearing it, so a second call would repeat every device.
  // Each inner list becomes one device, and each of its words becomes one "Boot BIOS ROM" item
  // with that action. The scripted result is returned whether or not any device was added.
  bool Discover() override {
    ++discoverCalls;
    for (const auto& actions : deviceActions) {
      DiscoveredDevice device;
      device.device_id = L"1077.2532.1077.0167";
      for (const auto& action : actions) {
        FirmwareItem item;
        item.type = L"Boot BIOS ROM";
        item.action = action;
        device.fw_items.push_back(item);
      }
      report.devices.push_back(device);
    }
    return discoverResult;
  }
  // Run passes this result through as its exit code, as the FlashFailurePassesThrough,
  // EngineCodePassesThrough and negative-result cases expect.
  int Flash() override {
    ++flashCalls;
    return flashResult;
  }

  std::vector<std::vector<std::wstring>> deviceActions;
  bool discoverResult = true;
  // The code a successful flash returns, and therefore the exit code the flashing cases expect.
  int flashResult = 1;
  int discoverCalls = 0;
  int flashCalls = 0;
};

// kGood writes kCatalogue, kMalformed writes only an unclosed root element, and kMissing writes no
// file at all.
enum class Catalogue { kGood, kMissing, kMalformed };
// kNone leaves self-discovery off. kWritable points outputPath into the scratch folder and
// kMissingFolder into a folder that does not exist. kEmpty turns self-discovery on but leaves
// outputPath empty.
enum class ReportPath { kNone, kWritable, kMissingFolder, kEmpty };

// The fields are listed in the order of the brace initialisers in the suite below.
struct RunCase {
  const char* name;
  Catalogue catalogue;
  bool discoverResult;
  std::vector<std::vector<std::wstring>> deviceActions;
  bool force;
  ReportPath report;
  int flashResult;
  int expectedExit;
  std::string expectedOutput;  // after the banner
  bool expectFlash;
};

// Lets gtest show a failing case by its name instead of the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

std::string Loaded(const std::string& rest) { return kLoaded + rest; }
// The expected output of a run that reaches the engine: the warning line, then the result with its
// sign. For example, Flashed(-1) ends in "Flash complete [-1]\n".
std::string Flashed(int result) {
  return Loaded("Performing flash -- DO NOT INTERRUPT!\nFlash complete [" + std::to_string(result) + "]\n");
}
// What a run prints when it stops without flashing and without force; those cases expect exit code
// 3.
const std::string kNotice = Loaded("NOTICE : No operation was done.\n");

class ComponentRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ComponentRun, EndsWithTheExpectedLinesAndExitCode) {
  const RunCase& c = GetParam();
  ScratchFolder folder;
  // Run reads reference.xml from the working folder, so the folder is entered before the file is
  // written.
  folder.Enter();
  fchba::testing::FakePlatform platform;
  // Declared after platform, so it is destroyed first and the fake is never left installed after
  // it is gone.
  fchba::ScopedPlatform scoped(platform);
  if (c.catalogue != Catalogue::kMissing) {
    folder.Write("reference.xml", c.catalogue == Catalogue::kGood ? kCatalogue : "<tolvo_fchba_reference>");
    platform.AddPath("reference.xml");
  }

  ScriptedComponent component(folder.Path("run.log"));
  component.discoverResult = c.discoverResult;
  component.deviceActions = c.deviceActions;
  component.force = c.force;
  component.flashResult = c.flashResult;
  // Self-discovery is on for every report path except kNone. For kEmpty, outputPath stays empty.
  component.selfDiscovery = c.report != ReportPath::kNone;
  if (c.report == ReportPath::kWritable) component.outputPath = folder.Path("report.xml");
  if (c.report == ReportPath::kMissingFolder) component.outputPath = folder.Path("no/such/report.xml");

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();  // the parser's messages on a malformed catalogue
  // Both streams are captured around Run only. Standard error is thrown away, and the console text
  // is compared below.
  int exitCode = component.Run();
  ::testing::internal::GetCapturedStderr();
  std::string console = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(exitCode, c.expectedExit);
  EXPECT_EQ(console, kRunLoading + c.expectedOutput);
  // The log receives exactly what the console shows, banner included.
  EXPECT_EQ(folder.Read("run.log"), console);
  EXPECT_EQ(component.flashCalls, c.expectFlash ? 1 : 0);
  // Discovery runs only after a good catalogue has loaded. A missing or malformed catalogue ends
  // the run first.
  EXPECT_EQ(component.discoverCalls, c.catalogue == Catalogue::kGood ? 1 : 0);
  // report.xml must exist exactly when the output reports a saved report. The missing-folder cases
  // aim elsewhere, so no file may appear in the scratch folder.
  bool reportSaved = c.expectedOutput.find("XML...done.\n") != std::string::npos;
  EXPECT_EQ(std::filesystem::exists(folder.Path("report.xml")), reportSaved);
}

// Worked outcomes. Without force, any "upgrade" on any device or item flashes, while rewrite,
// downgrade, unknown or empty actions print the notice and exit 3. With force, any device flashes.
// Self-discovery never flashes, even with force: it exits 3 when the report is saved and 7 when it
// is not. No devices with force is an error that still exits 3. A failing catalogue or discovery
// exits 7. Action words must match exactly, so "Upgrade" does not count.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ComponentRun,
    ::testing::Values(
        RunCase{"MissingCatalogue",
                Catalogue::kMissing,
                true,
                {{L"upgrade"}},
                false,
                ReportPath::kNone,
                1,
                7,
                "FAILED!\n",
                false},
        RunCase{"MalformedCatalogue",
                Catalogue::kMalformed,
                true,
                {{L"upgrade"}},
                true,
                ReportPath::kWritable,
                1,
                7,
                "FAILED!\n",
                false},
        RunCase{"DiscoveryFails", Catalogue::kGood, false, {}, true, ReportPath::kNone, 1, 7, Loaded(""), false},
        RunCase{"DiscoveryFailsInSelfDiscovery",
                Catalogue::kGood,
                false,
                {},
                false,
                ReportPath::kMissingFolder,
                1,
                7,
                Loaded(""),
                false},
        RunCase{"SelfDiscoveryWritesTheReport",
                Catalogue::kGood,
                true,
                {{L"upgrade"}},
                true,
                ReportPath::kWritable,
                1,
                3,
                Loaded("Generating self-discovery XML...done.\n"),
                false},
        RunCase{"SelfDiscoveryWithoutDevices",
                Catalogue::kGood,
                true,
                {},
                false,
                ReportPath::kWritable,
                1,
                3,
                Loaded("Generating self-discovery XML...done.\n"),
                false},
        RunCase{"UnsavedReportIntoMissingFolderFails",
                Catalogue::kGood,
                true,
                {{L"upgrade"}},
                false,
                ReportPath::kMissingFolder,
                1,
                7,
                Loaded("Generating self-discovery XML...FAILED!\n"),
                false},
        RunCase{"UnsavedReportToEmptyPathFails",
                Catalogue::kGood,
                true,
                {{L"upgrade"}},
                false,
                ReportPath::kEmpty,
                1,
                7,
                Loaded("Generating self-discovery XML...FAILED!\n"),
                false},
        RunCase{"RewriteAndDowngradeNeedForce",
                Catalogue::kGood,
                true,
                {{L"rewrite"}, {L"downgrade"}},
                false,
                ReportPath::kNone,
                1,
                3,
                kNotice,
                false},
        RunCase{"RewriteAndDowngradeWithForceFlash",
                Catalogue::kGood,
                true,
                {{L"rewrite"}, {L"downgrade"}},
                true,
                ReportPath::kNone,
                1,
                1,
                Flashed(1),
                true},
        RunCase{"UpgradeAnywhereFlashesWithoutForce",
                Catalogue::kGood,
                true,
                {{L"downgrade"}, {L"upgrade"}},
                false,
                ReportPath::kNone,
                1,
                1,
                Flashed(1),
                true},
        RunCase{"UpgradeInSecondItemFlashes",
                Catalogue::kGood,
                true,
                {{L"rewrite", L"upgrade"}},
                false,
                ReportPath::kNone,
                1,
                1,
                Flashed(1),
                true},
        RunCase{"UnknownOnlyWithoutForce",
                Catalogue::kGood,
                true,
                {{L"unknown"}, {L""}},
                false,
                ReportPath::kNone,
                1,
                3,
                kNotice,
                false},
        RunCase{"UnknownOnlyWithForceFlashes",
                Catalogue::kGood,
                true,
                {{L"unknown"}},
                true,
                ReportPath::kNone,
                3,
                3,
                Flashed(3),
                true},
        RunCase{"ActionWordsAreCaseSensitive",
                Catalogue::kGood,
                true,
                {{L"Upgrade", L"UPGRADE"}},
                false,
                ReportPath::kNone,
                1,
                3,
                kNotice,
                false},
        RunCase{"NoDevicesWithoutForce", Catalogue::kGood, true, {}, false, ReportPath::kNone, 1, 3, kNotice, false},
        RunCase{"NoDevicesWithForce",
                Catalogue::kGood,
                true,
                {},
                true,
                ReportPath::kNone,
                1,
                3,
                Loaded("ERROR! : No supported hardware was found.\n"),
                false},
        RunCase{"FlashFailurePassesThrough",
                Catalogue::kGood,
                true,
                {{L"upgrade"}},
                false,
                ReportPath::kNone,
                7,
                7,
                Flashed(7),
                true},
        RunCase{"EngineCodePassesThrough",
                Catalogue::kGood,
                true,
                {{L"upgrade"}},
                false,
                ReportPath::kNone,
                255,
                255,
                Flashed(255),
                true},
        RunCase{"NegativeFlashResultIsWrittenWithItsSign",
                Catalogue::kGood,
                true,
                {{L"upgrade"}},
                false,
                ReportPath::kNone,
                -1,
                -1,
                Flashed(-1),
                true}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A working folder holding the good catalogue, with the platform scripted.
class RunWithCatalogue : public ::testing::Test {
 protected:
  // The members are built in declaration order before this body runs, so the fake platform is
  // already installed when the catalogue is written and registered.
  RunWithCatalogue() {
    folder.Enter();
    folder.Write("reference.xml", kCatalogue);
    platform.AddPath("reference.xml");
  }
  ScratchFolder folder;
  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped{platform};
};

TEST_F(RunWithCatalogue, QuietWritesEverythingToTheLogAndNothingToTheConsole) {
  ScriptedComponent component(folder.Path("run.log"));
  component.deviceActions = {{L"upgrade"}};
  // Set directly on the log: this test does not depend on the parser, which sets it together with
  // silent.
  component.log.quiet = true;

  ::testing::internal::CaptureStdout();
  // Run still returns the flash result even though nothing reaches the console.
  EXPECT_EQ(component.Run(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(folder.Read("run.log"), kRunLoading + Flashed(1));
}

TEST_F(RunWithCatalogue, LoadsTheCatalogueFromTheWorkingFolderBeforeDiscovery) {
  // Records how many catalogue devices exist when Discover is called. A count of one proves that
  // Run loaded reference.xml before discovering.
  struct Probe : ScriptedComponent {
    using ScriptedComponent::ScriptedComponent;
    bool Discover() override {
      devicesSeen = catalogue.devices.size();
      return ScriptedComponent::Discover();
    }
    size_t devicesSeen = 0;
  } component(folder.Path("run.log"));
  ::testing::internal::CaptureStdout();
  component.Run();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(component.devicesSeen, 1u);
  EXPECT_EQ(component.catalogue.devices.at(0).device_id, L"1077.2532.1077.0167");
}

TEST_F(RunWithCatalogue, ShowsTheFlashWarningBeforeTheEngineStarts) {
  struct Probe : ScriptedComponent {
    using ScriptedComponent::ScriptedComponent;
    int Flash() override {
      // __fpending reports how many bytes stdout still holds unwritten. Zero means Run flushed the
      // warning before calling Flash.
      unflushedBytes = __fpending(stdout);
      return ScriptedComponent::Flash();
    }
    // Starts at 1 so that a Flash which is never called also fails the check below.
    size_t unflushedBytes = 1;
  } component(folder.Path("run.log"));
  component.deviceActions = {{L"upgrade"}};
  // Captured standard output is a file, fully buffered unless flushed.
  ::testing::internal::CaptureStdout();
  component.Run();
  std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(component.unflushedBytes, 0u);
  EXPECT_NE(console.find("Performing flash -- DO NOT INTERRUPT!\n"), std::string::npos);
}

// Another holder takes flash.lock in the working folder first. Run must then exit 7 with the
// message and never call Flash.
TEST_F(RunWithCatalogue, RefusesToFlashWhileAnotherRunHoldsTheLock) {
  ScriptedComponent component(folder.Path("run.log"));
  component.deviceActions = {{L"upgrade"}};
  FlashLock other;
  // ASSERT rather than EXPECT, because the rest of the test means nothing unless the other holder
  // really has the lock.
  ASSERT_EQ(other.Acquire(folder.Path("flash.lock")), FlashLock::Outcome::kHeld);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(component.Run(), 7);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kRunLoading + Loaded("ERROR! : Another flash is in progress.\n"));
  EXPECT_EQ(component.flashCalls, 0);
}

TEST_F(RunWithCatalogue, RefusesToFlashWithoutALockFile) {
  ScriptedComponent component(folder.Path("run.log"));
  component.deviceActions = {{L"upgrade"}};
  // Never followed: a link cannot make the run lock (or create) another file.
  std::filesystem::create_symlink(folder.Path("elsewhere"), folder.Path("flash.lock"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(component.Run(), 7);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            kRunLoading + Loaded("ERROR! : Unable to lock " + folder.Path("flash.lock") + ".\n"));
  EXPECT_EQ(component.flashCalls, 0);
  // The link's target must still not exist afterwards: neither locking nor creating went through
  // the link.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("elsewhere")));
}

// Inside Flash, each stop signal is raised and a second locker tries the lock. After the run, the
// lock must be free again and SIGTERM must be back to its default action.
TEST_F(RunWithCatalogue, StopSignalsDuringTheFlashChangeNothingAndTheLockIsFreedAfterwards) {
  struct Probe : ScriptedComponent {
    using ScriptedComponent::ScriptedComponent;
    int Flash() override {
      // raise delivers each signal to the calling thread before it returns. With default actions
      // the process would end here, so reaching the checks shows that Run changed how these
      // signals are handled during the flash.
      for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) raise(signal);
      FlashLock second;
      // kBusy shows that Run still holds the lock while the engine runs.
      lockedMeanwhile = second.Acquire(lockPath) == FlashLock::Outcome::kBusy;
      return ScriptedComponent::Flash();
    }
    std::string lockPath;
    bool lockedMeanwhile = false;
  } component(folder.Path("run.log"));
  component.deviceActions = {{L"upgrade"}};
  // Set after construction, because the inherited constructor takes only the log path.
  component.lockPath = folder.Path("flash.lock");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(component.Run(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), kRunLoading + Flashed(1));
  EXPECT_TRUE(component.lockedMeanwhile);
  FlashLock after;
  // kHeld means this new locker got the lock, which shows that Run released it on return.
  EXPECT_EQ(after.Acquire(folder.Path("flash.lock")), FlashLock::Outcome::kHeld);
  // Outside the flash, a stop signal has its usual effect again.
  struct sigaction now;
  // Passing a null new action only reads the current disposition.
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

struct SummaryCase {
  std::vector<std::vector<std::wstring>> deviceActions;
  int expected;
};

class Summary : public ::testing::TestWithParam<SummaryCase> {};

// Calls Discover directly, without Run or a catalogue, then ranks the actions. HasDevices follows
// the number of inner lists, so a device with no items still counts.
TEST_P(Summary, RanksUpgradeOverDowngradeOverRewrite) {
  ScratchFolder folder;
  ScriptedComponent component(folder.Path("run.log"));
  component.deviceActions = GetParam().deviceActions;
  component.Discover();
  EXPECT_EQ(component.SummarizeActions(), GetParam().expected);
  EXPECT_EQ(component.HasDevices(), !GetParam().deviceActions.empty());
}

// Worked rankings. {{}} is one device with no items and ranks none. Unknown and empty words rank
// none. Rewrite followed by downgrade ranks downgrade. Any upgrade wins over the rest, on
// whichever device it appears. "upgrade " and " rewrite" have extra spaces, do not match, and rank
// none.
INSTANTIATE_TEST_SUITE_P(Actions, Summary,
                         ::testing::Values(SummaryCase{{}, kSummaryNone}, SummaryCase{{{}}, kSummaryNone},
                                           SummaryCase{{{L"unknown", L""}}, kSummaryNone},
                                           SummaryCase{{{L"rewrite"}}, kSummaryRewrite},
                                           SummaryCase{{{L"rewrite"}, {L"downgrade"}}, kSummaryDowngrade},
                                           SummaryCase{{{L"downgrade", L"rewrite"}, {L"upgrade"}}, kSummaryUpgrade},
                                           SummaryCase{{{L"upgrade"}, {L"downgrade"}}, kSummaryUpgrade},
                                           SummaryCase{{{L"upgrade "}, {L" rewrite"}}, kSummaryNone}));

}  // namespace
