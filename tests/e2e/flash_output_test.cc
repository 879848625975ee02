// A flash engine's output on its way to the log: a log on a file system
// that fills up changes no flash's outcome, and a run killed mid-flash
// leaves the engine writing to the log to its end.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/qlogic_machine.h"

namespace fchba::testing {
namespace {

const char kLogError[] = "ERROR : Unable to write to log file\n";
const std::string kBefore = std::string(kRunStart) +
                            "Performing flash -- DO NOT INTERRUPT!\n"
                            "Executing flash engine: ./orvaqlafwupdate\n";

// A machine whose adapter is due for an upgrade, with `engine` (a shell
// script) as the flash engine.
void SetUpFlash(SimulatedMachine& machine, const std::string& engine) {
  AddQLogicAdapters(machine, {kDueAdapter});
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  machine.MakeDirectory("/var/zrk");
  machine.WriteFile("work/orvaqlafwupdate", engine, 0644);
}

std::string WithoutLogErrors(std::string text) {
  for (size_t at; (at = text.find(kLogError)) != std::string::npos;) text.erase(at, sizeof kLogError - 1);
  return text;
}

// 3 MiB in 1 KiB lines; any failed write ends it with a non-zero status
// before it notes that it finished.
const char kFillingEngine[] =
    "#!/bin/sh\nset -e\necho 'engine: start'\ni=0\n"
    "while [ $i -lt 3072 ]; do printf '%04d%1019s\\n' $i ''; i=$((i + 1)); done\n"
    "echo 'engine: end'\necho finished > /var/engine.end\n";

std::string FillingEngineOutput() {
  std::string output = "engine: start\n";
  for (int i = 0; i < 3072; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    output += number + std::string(1019, ' ') + "\n";
  }
  return output + "engine: end\n";
}

TEST(FlashOutput, ALogOnAFileSystemThatFillsUpChangesNoFlashsOutcome) {
  SimulatedMachine machine;
  SetUpFlash(machine, kFillingEngine);
  // /var/zrk on a 1 MiB file system of this run's own; the log is copied
  // out before the file system goes with the run.
  RunResult run =
      machine.Run("/bin/bash", {"-c",
                                "mount -t tmpfs -o size=1m fchba-small /var/zrk || exit 99; \"$0\"; status=$?;"
                                " cp /var/zrk/Component.log /var/full.log; exit $status",
                                BinaryPath("fchba-qlogic")});
  ASSERT_NE(run.exit_code, 99) << run.err;
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(machine.ReadFile("/var/engine.end"), "finished\n") << "the engine ran to its end";

  // Every byte of the engine's output once, in order: in the log until it
  // filled, on the console from there on.
  const std::string engine = FillingEngineOutput();
  const std::string log = machine.ReadFile("/var/full.log");
  ASSERT_EQ(log.substr(0, kBefore.size()), kBefore);
  const size_t logged = log.size() - kBefore.size();
  EXPECT_LE(log.size(), 1u << 20);
  // (Compared as truth values: a difference would print megabytes.)
  EXPECT_TRUE(log.compare(kBefore.size(), std::string::npos, engine, 0, logged) == 0) << "the log's engine output";
  ASSERT_EQ(run.out.substr(0, kBefore.size()), kBefore);
  const std::string shown = run.out.substr(kBefore.size());
  ASSERT_TRUE(shown.compare(0, engine.size() - logged, engine, logged) == 0) << "the console's engine output";
  // Then the outcome, each piece followed by the error it met in the log.
  const std::string tail = shown.substr(engine.size() - logged);
  EXPECT_NE(tail.find(kLogError), std::string::npos) << tail;
  EXPECT_EQ(WithoutLogErrors(tail), "Flash Engine exit code: 0\nFlash complete [1]\n");
}

TEST(FlashOutput, AKilledRunLeavesTheEngineWritingToTheLogToItsEnd) {
  SimulatedMachine machine;
  SetUpFlash(machine,
             "#!/bin/sh\nset -e\necho 'engine: start'\n: > /var/engine.started\ni=0\n"
             "while [ $i -lt 20 ]; do echo \"engine: step $i\"; sleep 0.1; i=$((i + 1)); done\n"
             "echo 'engine: end'\necho finished > /var/engine.end\n");
  // The run is killed once the engine has started; the shell waits for
  // the engine to finish (the machine ends with it).
  RunResult run = machine.Run(
      "/bin/bash", {"-c",
                    "\"$0\" & run=$!; i=0; while [ ! -e /var/engine.started ] && [ $i -lt 400 ]; do sleep 0.05;"
                    " i=$((i + 1)); done; kill -9 $run; wait $run; status=$?; i=0;"
                    " while [ ! -e /var/engine.end ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done;"
                    " exit $status",
                    BinaryPath("fchba-qlogic")});
  EXPECT_EQ(run.exit_code, 128 + 9) << run.err;
  EXPECT_EQ(machine.ReadFile("/var/engine.end"), "finished\n");
  std::string engine = "engine: start\n";
  for (int i = 0; i < 20; ++i) engine += "engine: step " + std::to_string(i) + "\n";
  engine += "engine: end\n";
  // All of the engine's output, and nothing of the run after its start.
  EXPECT_EQ(machine.Log(), kBefore + engine);
  EXPECT_EQ(run.out, kBefore);
}

}  // namespace
}  // namespace fchba::testing
