// The command line of the real executable, on a simulated machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/simulated_machine.h"
#include "tests/support/run_console.h"

namespace fchba::testing {
namespace {

// Runs the vendor executables on a fresh simulated machine with help or incomplete report options
// and checks that each run stops at the command line. In every such run nothing goes to standard
// error, and the log file is created empty. Each case gives the arguments, the expected console
// and the exit code. Help wins wherever it appears among other options, /d without a path adds the
// parse error to the usage, and /s does not hide that error. Two more tests check that help leaves
// an existing log's contents alone and that all three executables answer -h the same way.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int exitCode;
};

// Makes gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class EntryPoint : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(EntryPoint, StopsAtTheCommandLineWithTheLogPrepared) {
  const CommandLineCase& c = GetParam();
  SimulatedMachine machine;
  // A catalogue is present, so a run that got past the options would write to the log; the empty
  // log shows that each case stopped before any of that.
  machine.WriteFile("work/reference.xml", "<tolvo_fchba_reference/>");
  RunResult run = machine.Run("fchba-qlogic", c.args);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.exit_code, c.exitCode);
  EXPECT_EQ(run.err, "");
  // The folder and the empty log exist although nothing was logged.
  ASSERT_TRUE(machine.Exists("/var/zrk/Component.log"));
  EXPECT_EQ(machine.Log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Stops, EntryPoint,
    ::testing::Values(CommandLineCase{"Help", {"/h"}, kUsage, 3},
                      CommandLineCase{"DashHelpAfterOtherOptions", {"-f", "/s", "-h", "/d"}, kUsage, 3},
                      CommandLineCase{"ReportWithoutPath", {"/d"}, std::string(kUsage) + kParseError, 7},
                      CommandLineCase{
                          "ReportWithoutPathIsNotSilenced", {"/s", "/f", "-d"}, std::string(kUsage) + kParseError, 7}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

TEST(EntryPointLog, AnExistingLogKeepsItsContentsAfterHelp) {
  SimulatedMachine machine;
  machine.WriteFile("/var/zrk/Component.log", "earlier run\n");
  RunResult run = machine.Run("fchba-qlogic", {"/h"});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(machine.Log(), "earlier run\n");
}

TEST(EntryPointVendors, EveryExecutableHasTheSameCommandLine) {
  for (const char* program : {"fchba-qlogic", "fchba-emulex", "fchba-brocade"}) {
    SimulatedMachine machine;
    RunResult run = machine.Run(program, {"-h"});
    EXPECT_EQ(run.out, kUsage) << program;
    EXPECT_EQ(run.exit_code, 3) << program;
    EXPECT_TRUE(machine.Exists("/var/zrk/Component.log")) << program;
  }
}

}  // namespace
}  // namespace fchba::testing
