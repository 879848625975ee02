// Fault table for the flash engine: missing, not executable, killed by a
// signal, or flooding the log. The witness adapter is due for an upgrade,
// so every row runs the engine once; the run's own lines must all reach the
// console and the log around whatever the engine did.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/faults_machine.h"

namespace fchba::testing {
namespace {

const char kEngine[] = "work/orvaqlafwupdate";

struct FlashFault {
  const char* label;
  std::function<void(SimulatedMachine&)> install;  // the engine, or what stands in its place
  int engineExitCode;                              // as the run reports it
  int result;                                      // the run's exit code
  std::string engineLog;                           // what the engine leaves in the log
  bool engineLogExact;                             // else engineLog is a part of it (a shell's message)
};

std::function<void(SimulatedMachine&)> Script(const std::string& body) {
  // Installed without execute bits: the component makes the engine executable.
  return [body](SimulatedMachine& machine) { machine.WriteFile(kEngine, "#!/bin/sh\n" + body, 0644); };
}

TEST(FaultTable, FlashEngineFaults) {
  const std::string kFlood(8u << 20, 'x');
  const FlashFault kRows[] = {
      {"engine succeeds", Script("echo flashed\n"), 0, 1, "flashed\n", true},
      {"engine missing", nullptr, 127, 127, "orvaqlafwupdate", false},
      {"engine is a folder", [](SimulatedMachine& m) { m.MakeDirectory(kEngine); }, 126, 126, "orvaqlafwupdate",
       false},
      {"engine's interpreter missing", [](SimulatedMachine& m) { m.WriteFile(kEngine, "#!/nonexistent/sh\n"); }, 127,
       127, "orvaqlafwupdate", false},
      // The shell adds its own report of the signal.
      {"engine killed", Script("echo started\nkill -KILL $$\n"), 137, 137, "started\n", false},
      {"engine crashes", Script("echo crashing\nkill -SEGV $$\n"), 139, 139, "crashing\n", false},
      {"engine ends with 255", Script("exit 255\n"), 255, 255, "", true},
      {"engine writes 8 MB on one line", Script("head -c 8388608 /dev/zero | tr '\\0' x\n"), 0, 1, kFlood, true},
  };
  for (const FlashFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    AddHealthyFaultMachine(machine);
    if (row.install) row.install(machine);
    RunResult run = machine.Run("fchba-qlogic");

    const std::string before = std::string(kRunStart) +
                               "Performing flash -- DO NOT INTERRUPT!\n"
                               "Executing flash engine: ./orvaqlafwupdate\n";
    const std::string after = "Flash Engine exit code: " + std::to_string(row.engineExitCode) +
                              "\nFlash complete [" + std::to_string(row.result) + "]\n";
    EXPECT_EQ(run.out, before + after) << run.err;
    EXPECT_EQ(run.exit_code, row.result);
    std::string log = machine.Log();
    ASSERT_GE(log.size(), before.size() + after.size());
    EXPECT_EQ(log.substr(0, before.size()), before);
    EXPECT_EQ(log.substr(log.size() - after.size()), after);
    std::string engineLog = log.substr(before.size(), log.size() - before.size() - after.size());
    if (row.engineLogExact) {
      EXPECT_TRUE(engineLog == row.engineLog) << engineLog.size() << " bytes: " << engineLog.substr(0, 200);
    } else {
      EXPECT_NE(engineLog.find(row.engineLog), std::string::npos) << engineLog;
    }
  }
}

}  // namespace
}  // namespace fchba::testing
