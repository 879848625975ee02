// Other spellings of the options on a machine where a plain run would
// flash: a request for help, for the version or for a discovery never
// runs the engine; other unknown entries are still ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/qlogic_machine.h"
#include "tests/support/run_console.h"

namespace fchba::testing {
namespace {

const std::string kUsageAndError = std::string(kUsage) + kParseError;
const char kVersion[] = "fchba-qlogic " FCHBA_PROJECT_VERSION "\n";

struct SpellingCase {
  std::vector<std::string> args;
  std::string out;  // empty: the run goes on to the flash
  int exitCode;
};

std::string Describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

TEST(CommandLineSpellings, OnlyADeliberateRequestFlashes) {
  const SpellingCase kCases[] = {
      {{"--help"}, kUsage, 3},
      {{"-help"}, kUsage, 3},
      {{"/?"}, kUsage, 3},
      {{"-?"}, kUsage, 3},
      {{"/H"}, kUsage, 3},
      {{"-H"}, kUsage, 3},
      {{"--h"}, kUsage, 3},
      {{"--list"}, kUsage, 3},
      {{"/f", "--help", "/s"}, kUsage, 3},
      {{"--version"}, kVersion, 3},
      {{"/s", "--version"}, kVersion, 3},
      {{"/D"}, kUsageAndError, 7},
      {{"/D", "typo.xml"}, kUsageAndError, 7},
      {{"-D"}, kUsageAndError, 7},
      {{"-D", "typo.xml"}, kUsageAndError, 7},
      {{"--d"}, kUsageAndError, 7},
      {{"--d", "typo.xml"}, kUsageAndError, 7},
      {{"--D"}, kUsageAndError, 7},
      {{"--D", "typo.xml"}, kUsageAndError, 7},
      {{"/s", "/D", "typo.xml"}, kUsageAndError, 7},  // not silenced, as /d without a path
      // Still ignored: the run is simply not forced.
      {{"/F"}, "", 1},
      {{"--f"}, "", 1},
      {{"-F"}, "", 1},
      {{"/f:"}, "", 1},
      {{"f"}, "", 1},
      {{"/S"}, "", 1},
      {{"/force"}, "", 1},
  };
  for (const SpellingCase& c : kCases) {
    SCOPED_TRACE(Describe(c.args));
    SimulatedMachine machine;
    AddQLogicAdapters(machine, {kDueAdapter});
    machine.WriteFile("work/reference.xml", QLogicCatalogue());
    InstallFakeEngine(machine, "orvaqlafwupdate", {"stdout engine: flashing"});
    RunResult run = machine.Run("fchba-qlogic", c.args);
    EXPECT_EQ(run.exit_code, c.exitCode);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(machine.Exists("work/typo.xml"));
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(FakeEngineCalls(machine), "");
      EXPECT_EQ(machine.Log(), "");
    } else {
      // Exactly a plain run: the engine without options.
      EXPECT_EQ(FakeEngineCalls(machine), "[./orvaqlafwupdate]\n");
      EXPECT_EQ(run.out, std::string(kRunStart) +
                             "Performing flash -- DO NOT INTERRUPT!\nExecuting flash engine: ./orvaqlafwupdate\n"
                             "Flash Engine exit code: 0\nFlash complete [1]\n");
    }
  }
}

TEST(CommandLineSpellings, EveryExecutableNamesItselfInTheVersion) {
  for (const char* program : {"fchba-qlogic", "fchba-emulex", "fchba-brocade"}) {
    SimulatedMachine machine;
    RunResult run = machine.Run(program, {"--version"});
    EXPECT_EQ(run.out, std::string(program) + " " FCHBA_PROJECT_VERSION "\n");
    EXPECT_EQ(run.exit_code, 3) << program;
  }
}

}  // namespace
}  // namespace fchba::testing
