// The run sequence of the real executable, on a simulated machine without
// supported adapters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/simulated_machine.h"
#include "tests/support/run_console.h"

namespace fchba::testing {
namespace {

// Drives the whole run of fchba-qlogic on simulated machines with no supported adapter and checks
// the console, the exit code, standard error and the log together. The catalogue at
// work/reference.xml is loaded first. If it is missing, malformed or a folder, the run prints the
// loading lines and FAILED! and exits 7. With a valid catalogue and an hba.conf that lists no
// library, the run warns that no adapter was found, exits 7 and writes no report even when /d
// names one. The log repeats the console, is appended to across runs, and stays complete when /s
// empties the console.
const char kCatalogue[] =
    "<?xml version=\"1.0\"?>\n<tolvo_fchba_reference>\n  <devices>\n    <device>\n"
    "      <type value=\"Firmware\"/>\n      <device_id value=\"1077.2532.1077.0167\"/>\n"
    "      <bios value=\"2.02\"/>\n    </device>\n  </devices>\n</tolvo_fchba_reference>\n";
// This is the expected text once the catalogue loads and no adapter is found; the console and the
// log are both compared with it.
const std::string kNoAdapters = kRunStart + "WARNING! : No supported adapters found.\n";

// A machine whose HBA API configuration lists no library.
void WithoutAdapters(SimulatedMachine& machine) { machine.WriteFile("/etc/hba.conf", "# no libraries\n"); }

TEST(CatalogueMissing, FailsAfterTheBannerOnTheConsoleAndInTheLog) {
  SimulatedMachine machine;
  RunResult run = machine.Run("fchba-qlogic");
  EXPECT_EQ(run.out, kRunLoading + "FAILED!\n");
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_EQ(machine.Log(), run.out);
}

TEST(CatalogueMalformed, FailsWithTheParserMessageOnStandardError) {
  for (const char* contents : {"", "<tolvo_fchba_reference><devices>", "not xml at all"}) {
    SimulatedMachine machine;
    machine.WriteFile("work/reference.xml", contents);
    RunResult run = machine.Run("fchba-qlogic");
    EXPECT_EQ(run.out, kRunLoading + "FAILED!\n") << contents;
    EXPECT_EQ(run.exit_code, 7) << contents;
    EXPECT_NE(run.err, "") << contents;
    EXPECT_EQ(machine.Log(), run.out) << contents;
  }
}

TEST(CatalogueInAFolder, FailsLikeAMissingOne) {
  SimulatedMachine machine;
  machine.MakeDirectory("work/reference.xml");
  RunResult run = machine.Run("fchba-qlogic");
  EXPECT_EQ(run.out, kRunLoading + "FAILED!\n");
  EXPECT_EQ(run.exit_code, 7);
}

// Unknown options, upper-case letters, doubled dashes and a stray path do not stop the run. With
// no catalogue, the run still fails at loading like a run with no options.
TEST(UnknownOptions, AreIgnoredAndTheRunGoesOn) {
  SimulatedMachine machine;
  RunResult run = machine.Run("fchba-qlogic", {"/x", "--f", "/F", "/S", "-dd", "report.xml"});
  EXPECT_EQ(run.out, kRunLoading + "FAILED!\n");
  EXPECT_EQ(run.exit_code, 7);
}

TEST(Silent, KeepsTheConsoleEmptyAndTheLogComplete) {
  for (const char* option : {"/s", "-s"}) {
    SimulatedMachine machine;
    WithoutAdapters(machine);
    machine.WriteFile("work/reference.xml", kCatalogue);
    RunResult run = machine.Run("fchba-qlogic", {option});
    EXPECT_EQ(run.out, "") << option;
    EXPECT_EQ(run.exit_code, 7) << option;
    EXPECT_EQ(machine.Log(), kNoAdapters) << option;
  }
}

TEST(Log, GrowsAcrossRuns) {
  SimulatedMachine machine;
  machine.WriteFile("/var/zrk/Component.log", "engine output\n");
  RunResult first = machine.Run("fchba-qlogic");
  machine.WriteFile("work/reference.xml", kCatalogue);
  WithoutAdapters(machine);
  // The first run had no catalogue and failed at loading; the second gets as far as the warning.
  // The log therefore holds the earlier text followed by both runs' consoles, in order.
  RunResult second = machine.Run("fchba-qlogic", {"/f"});
  EXPECT_EQ(machine.Log(), "engine output\n" + first.out + second.out);
  EXPECT_EQ(second.out, kNoAdapters);
}

TEST(Log, AnUnwritableLogIsReportedOncePerWrite) {
  SimulatedMachine machine;
  // A folder where the log file should be: it cannot be opened for appending.
  machine.MakeDirectory("/var/zrk/Component.log");
  // Silent mode is chosen so that any console output can only come from the failed log writes, one
  // line for each write.
  RunResult run = machine.Run("fchba-qlogic", {"/s"});
  const std::string kError = "ERROR : Unable to write to log file\n";
  EXPECT_EQ(run.out, kError + kError + kError);  // banner, "Loading references...", "FAILED!\n"
  EXPECT_EQ(run.exit_code, 7);
}

TEST(NoAdapters, WarnAndFailWithAndWithoutSelfDiscovery) {
  const std::vector<std::string> kArgs[] = {{}, {"/f"}, {"/d", "report.xml"}, {"-d", "/var/report.xml", "/f"}};
  for (const auto& args : kArgs) {
    SimulatedMachine machine;
    WithoutAdapters(machine);
    machine.WriteFile("work/reference.xml", kCatalogue);
    RunResult run = machine.Run("fchba-qlogic", args);
    std::string label = args.empty() ? "no options" : args[0];
    EXPECT_EQ(run.out, kNoAdapters) << label;
    EXPECT_EQ(run.exit_code, 7) << label;
    EXPECT_EQ(machine.Log(), kNoAdapters) << label;
    // No report is written when no adapter is found, whether the path given to /d is relative to
    // the working folder or absolute.
    EXPECT_FALSE(machine.Exists("work/report.xml")) << label;
    EXPECT_FALSE(machine.Exists("/var/report.xml")) << label;
  }
}

}  // namespace
}  // namespace fchba::testing
