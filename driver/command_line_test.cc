/*
 * Tests the component's ParseCommandLine against a table of argument lists. Each case checks the
 * returned code, every setting, the printed usage and that nothing reaches the log. Two further
 * tests cover --version and an empty argument vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_console.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::kUsage;
using fchba::testing::LoggedComponent;
using fchba::testing::ScratchFolder;

struct ParseCase {
  const char* name;
  // The test puts the program name in front, because the parser reads every entry of argv.
  std::vector<const char*> args;  // after the program name
  int result;
  bool silent;
  bool force;
  bool selfDiscovery;
  std::string outputPath;
  bool printsUsage;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class CommandLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLine, FillsTheSettings) {
  const ParseCase& c = GetParam();
  ScratchFolder folder;
  LoggedComponent component(folder.Path("log"));
  std::vector<const char*> argv{"fchba-qlogic"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());

  ::testing::internal::CaptureStdout();
  // Called with argc equal to the vector's size; the vector holds no terminating null.
  int result = component.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  std::string console = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(result, c.result);
  EXPECT_EQ(component.silent, c.silent);
  // The silent setting also quiets the component's log.
  EXPECT_EQ(component.log.quiet, c.silent);
  EXPECT_EQ(component.force, c.force);
  EXPECT_EQ(component.selfDiscovery, c.selfDiscovery);
  EXPECT_EQ(component.outputPath, c.outputPath);
  EXPECT_EQ(console, c.printsUsage ? kUsage : "");
  // The log file is created only by writing, so its absence shows that parsing wrote nothing.
  EXPECT_FALSE(std::filesystem::exists(folder.Path("log"))) << "the parser logs nothing";
}

// Worked lines. The entry after /d is the path, even "/h" or "-s". A later -d replaces an earlier
// path. Help returns 2 at once, keeping the settings read before it ("/s -h" stays silent) and
// never reading later ones. /D and --d set selfDiscovery, print the usage and return 0 without
// taking a path.
INSTANTIATE_TEST_SUITE_P(
    Entries, CommandLine,
    ::testing::Values(
        ParseCase{"NoArguments", {}, 1, false, false, false, "", false},
        ParseCase{"SlashOptions", {"/s", "/f"}, 1, true, true, false, "", false},
        ParseCase{"DashOptions", {"-s", "-f", "-d", "out.xml"}, 1, true, true, true, "out.xml", false},
        ParseCase{"ReportPathThenForce", {"/d", "/tmp/r.xml", "/f"}, 1, false, true, true, "/tmp/r.xml", false},
        ParseCase{"LaterReportPathWins", {"/d", "a.xml", "-d", "b.xml"}, 1, false, false, true, "b.xml", false},
        ParseCase{
            "UnknownAndMisspelledIgnored", {"/F", "--f", "/S", "/dx", "f", "/x"}, 1, false, false, false, "", false},
        ParseCase{"ReportWithoutPathFails", {"/d"}, 0, false, false, true, "", true},
        ParseCase{"ForceThenReportWithoutPathFails", {"/f", "-d"}, 0, false, true, true, "", true},
        ParseCase{"HelpStopsAtOnce", {"/h", "/s", "/d"}, 2, false, false, false, "", true},
        ParseCase{"HelpAfterSilentStillPrints", {"/s", "-h"}, 2, true, false, false, "", true},
        ParseCase{"PathSpelledLikeAnOptionIsAPath", {"/d", "/h"}, 1, false, false, true, "/h", false},
        ParseCase{"PathSpelledLikeSilentIsAPath", {"-d", "-s"}, 1, false, false, true, "-s", false},
        ParseCase{"EmptyPathIsTaken", {"/d", ""}, 1, false, false, true, "", false},
        ParseCase{"OtherHelpSpellingsStop", {"-s", "--help", "/d"}, 2, true, false, false, "", true},
        ParseCase{"QuestionMarkIsHelp", {"/f", "/?"}, 2, false, true, false, "", true},
        ParseCase{"ListAsksForInformationNotAnUpdate", {"--list"}, 2, false, false, false, "", true},
        ParseCase{"CapitalDFailsLikeDWithoutPath", {"/D", "typo.xml"}, 0, false, false, true, "", true},
        ParseCase{"DoubleDashDFailsEvenAfterForce", {"/f", "--d", "out.xml"}, 0, false, true, true, "", true},
        ParseCase{"CapitalDAsThePathOfDIsAPath", {"/d", "/D"}, 1, false, false, true, "/D", false},
        ParseCase{"OtherUnknownSpellingsStillIgnored",
                  {"-F", "/f:", "/force", "--all", "-S", "--s"},
                  1,
                  false,
                  false,
                  false,
                  "",
                  false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(CommandLineVersion, PrintsTheProgramNameAndVersionAndStops) {
  ScratchFolder folder;
  LoggedComponent component(folder.Path("log"));
  component.programName = "fchba-emulex";
  // Entries after --version are never read, so the trailing /d does not set selfDiscovery.
  const char* argv[] = {"fchba-emulex", "/f", "--version", "/d"};

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(component.ParseCommandLine(4, argv), 2);
  // The version line is the program name, a space and the project version.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "fchba-emulex " FCHBA_PROJECT_VERSION "\n");
  EXPECT_FALSE(component.selfDiscovery);
}

TEST(CommandLineWithoutEntries, RunsWithDefaults) {
  // A program started with an empty argument vector.
  ScratchFolder folder;
  LoggedComponent component(folder.Path("log"));
  // argc is zero and the only entry is null, so the loop reads nothing and the defaults remain.
  const char* argv[] = {nullptr};
  EXPECT_EQ(component.ParseCommandLine(0, argv), 1);
  EXPECT_FALSE(component.silent || component.force || component.selfDiscovery);
}

}  // namespace
