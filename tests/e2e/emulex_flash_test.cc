// Update runs of the Emulex executable: the kit's script is run with
// /update or /f, its output lands in the log after what the run wrote, and
// its exit code becomes the run's result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/emulex_kit.h"
#include "tests/harness/simulated_machine.h"
#include "tests/support/run_console.h"

namespace fchba::testing {
namespace {

// Checks update runs of fchba-emulex on machines that have the fake kit, a one-entry catalogue, a
// query line and an earlier log. A run flashes when the query shows an upgrade is due, with
// /update, or whenever /f is given; the script is first called with /q either way. The script's
// three output streams are appended to the log, so its lines appear in the log but not on the
// console. Its exit code is logged and mapped to the run's result. A later run unpacks the archive
// again, so a newer kit placed under the same names is the one that gets called.
const std::string kStart = kRunStart + kEmulexKitPrepared;
const char kFlashStart[] = "Performing flash -- DO NOT INTERRUPT!\n";
const char kRedirections[] = " 1>> /var/zrk/Component.log 2>> /var/zrk/Component.log 3>> /var/zrk/Component.log\n";
const char kEarlierLog[] = "an earlier run\n";

// The firmware US201A11 reads as 201A11, older than the catalogue's 201A12; kCurrent matches both
// versions, so only /f flashes it.
const char kUpgradeDue[] =
    "HBA=LPx-1000, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US201A11, Boot Code=UU503A8\n";
const char kCurrent[] =
    "HBA=LPx-1000, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US201A12, Boot Code=UU503A8\n";

// A machine with the kit, an adapter line and an earlier log.
void Prepare(SimulatedMachine& machine, const std::string& query) {
  AddEmulexKit(machine);
  machine.WriteFile("work/reference.xml",
                    EmulexCatalogue({{"10df.f100.10df.00f1", "LPx-1000", "201A12", "503A8", "120"}}));
  SetEmulexQuery(machine, query);
  machine.WriteFile("/var/zrk/Component.log", kEarlierLog);
}

TEST(EmulexFlash, RunsTheScriptWithUpdateOrForceAndAppendsItsOutputToTheLog) {
  struct Case {
    std::vector<std::string> args;
    const char* query;
    const char* option;  // empty: no flash
    bool silent;
  };
  // Without /f, only an adapter with an upgrade due is flashed, using /update; /f flashes even a
  // current adapter; /s empties only the console.
  const Case kCases[] = {
      {{}, kUpgradeDue, "/update", false},  {{"/f"}, kUpgradeDue, "/f", false}, {{"/f"}, kCurrent, "/f", false},
      {{"-f", "/s"}, kCurrent, "/f", true}, {{}, kCurrent, "", false},
  };
  for (const Case& c : kCases) {
    std::string label = c.query == kCurrent ? "current" : "upgrade due";
    for (const std::string& arg : c.args) label += " " + arg;
    SimulatedMachine machine;
    Prepare(machine, c.query);
    RunResult run = machine.Run("fchba-emulex", c.args);

    std::string console = kStart;
    std::string log = kStart;
    std::string calls = "kit-1 [/q]\n";
    // A run that does nothing exits 3 and logs exactly what it prints; a flash whose script exits
    // 0 makes the run exit 1.
    if (*c.option == '\0') {
      console += "NOTICE : No operation was done.\n";
      log = console;
      EXPECT_EQ(run.exit_code, 3) << label;
    } else {
      const std::string executing =
          "Executing flash engine: '" + EmulexScriptPath(machine) + "'  " + c.option + kRedirections;
      const std::string end = "Flash Engine exit code: 0\nFlash complete [1]\n";
      console += kFlashStart + executing + end;
      // Only the log holds the script's two lines, one from standard output and one from standard
      // error, between the command line and the exit code.
      log += kFlashStart + executing + "elxflash kit-1: flashing\nelxflash kit-1: progress on stderr\n" + end;
      calls += std::string("kit-1 [") + c.option + "]\n";
      EXPECT_EQ(run.exit_code, 1) << label;
    }
    EXPECT_EQ(run.out, c.silent ? "" : console) << label;
    EXPECT_EQ(machine.Log(), kEarlierLog + log) << label;
    EXPECT_EQ(EmulexCalls(machine), calls) << label;
    // The script ran from the run's own folder, which is gone.
    EXPECT_EQ(EmulexScriptPath(machine).rfind("./fchba-kit-", 0), 0u) << EmulexScriptPath(machine);
    // The path is ./ followed by a 16-character folder name, then the kit's folder and script;
    // substr(2, 16) takes that folder name to check that it was removed.
    EXPECT_EQ(EmulexScriptPath(machine).substr(18), "/elxflashStandalone/lx/elxflash.sh");
    EXPECT_FALSE(machine.Exists("work/" + EmulexScriptPath(machine).substr(2, 16)));
  }
}

TEST(EmulexFlash, MapsTheScriptExitCodeToTheResult) {
  struct Case {
    const char* scriptExit;  // what the script does
    int engineCode;          // what the log reports
    int result;              // the run's exit code
  };
  // Script exits 0 and 1 become 3 and 1... correction: script exit 0 gives 1 and exit 1 gives 3;
  // exits 2, 6 and 7 give 7; 255, 42 and the killed script's 137 pass through unchanged.
  const Case kCases[] = {
      {"0", 0, 1}, {"1", 1, 3},       {"2", 2, 7},        {"6", 6, 7},
      {"7", 7, 7}, {"255", 255, 255}, {"kill", 137, 137}, {"42", 42, 42},
  };
  for (const Case& c : kCases) {
    SimulatedMachine machine;
    Prepare(machine, kUpgradeDue);
    SetEmulexExitCode(machine, c.scriptExit);
    RunResult run = machine.Run("fchba-emulex", {"/s"});
    EXPECT_EQ(run.exit_code, c.result) << c.scriptExit;
    const std::string end = "Flash Engine exit code: " + std::to_string(c.engineCode) + "\nFlash complete [" +
                            std::to_string(c.result) + "]\n";
    const std::string log = machine.Log();
    // This assertion guards the substr below, which would throw if the log were shorter than the
    // expected ending.
    ASSERT_GE(log.size(), end.size()) << c.scriptExit;
    EXPECT_EQ(log.substr(log.size() - end.size()), end) << c.scriptExit;
  }
}

TEST(EmulexFlash, ASecondRunUsesTheNewerKitFromThePackage) {
  SimulatedMachine machine;
  Prepare(machine, kUpgradeDue);
  RunResult first = machine.Run("fchba-emulex", {"/d", "report.xml"});
  EXPECT_EQ(first.exit_code, 3);
  // The package now carries a newer kit under the same names.
  AddEmulexKit(machine, {.label = "kit-2"});
  // With no options and an upgrade due, the second run updates with /update and exits 1.
  RunResult second = machine.Run("fchba-emulex");
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(EmulexCalls(machine), "kit-1 [/q]\nkit-2 [/q]\nkit-2 [/update]\n");
  EXPECT_NE(machine.Log().find("elxflash kit-2: flashing\n"), std::string::npos);
}

}  // namespace
}  // namespace fchba::testing
