// Fault tables for the flash engine: missing, not executable, killed by a
// signal, or flooding the log; and a log that cannot be written around a
// flash. The witness adapter is due for an upgrade, so every row runs the
// engine once; the run's own lines must all reach the console and the log
// around whatever the engine did.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/emulex_kit.h"
#include "tests/e2e/faults_machine.h"
#include "tests/harness/machine_session.h"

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
      {"engine is a folder", [](SimulatedMachine& m) { m.MakeDirectory(kEngine); }, 126, 126, "orvaqlafwupdate", false},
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
    const std::string after = "Flash Engine exit code: " + std::to_string(row.engineExitCode) + "\nFlash complete [" +
                              std::to_string(row.result) + "]\n";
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

// A log that cannot be written: every text of the run is followed by the
// error line (a failed open, write or close alike, and a failed fsync of the
// engine's command line), the engine still runs, with its output on the
// run's own standard output and error, and the logged command is the one
// that ran. Without a folder for the lock, no flash starts.
struct UnwritableLog {
  const char* label;
  const char* program;
  std::function<void(SimulatedMachine&)> install;  // the vendor's machine and the log's fault
  std::vector<std::string> args;
  std::string out;
  std::string err;
  bool errChecked;  // false: the shell's complaints about the log folder
  int exitCode;
  std::string engineCalls;
  std::function<bool(const SimulatedMachine&)> logUntouched;
};

void LogOnAFullDisk(SimulatedMachine& machine) {
  machine.MakeDirectory("/var/zrk");
  std::filesystem::create_symlink("/dev/full", machine.HostPath("/var/zrk/Component.log"));
}

bool StillOnAFullDisk(const SimulatedMachine& machine) {
  return std::filesystem::read_symlink(machine.HostPath("/var/zrk/Component.log")) == "/dev/full";
}

void LogIsAFolder(SimulatedMachine& machine) { machine.MakeDirectory("/var/zrk/Component.log"); }

bool StillAnEmptyFolder(const SimulatedMachine& machine) {
  return std::filesystem::is_empty(machine.HostPath("/var/zrk/Component.log"));
}

void QLogicMachine(SimulatedMachine& machine) {
  AddHealthyFaultMachine(machine);
  machine.WriteFile(kEngine, "#!/bin/sh\necho flashed\necho warned >&2\necho \"[$*]\" >> engine-calls\n", 0644);
}

void EmulexMachine(SimulatedMachine& machine) {
  AddEmulexKit(machine);
  machine.WriteFile("work/reference.xml",
                    EmulexCatalogue({{"10df.f100.10df.00f1", "LPx-1000", "201A12", "503A8", "120"}}));
  SetEmulexQuery(machine,
                 "HBA=LPx-1000, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US201A11, Boot Code=UU503A8\n");
}

// The Emulex kit runs from a folder the run makes for itself: expected
// texts name its script by this stand-in, read off the machine afterwards.
const std::string kKitScript = "<kit script>";
std::string WithKitScript(std::string text, const SimulatedMachine& machine) {
  const size_t at = text.find(kKitScript);
  if (at != std::string::npos)
    text.replace(at, kKitScript.size(), std::string("'").append(EmulexScriptPath(machine)).append("'"));
  return text;
}

// What the engine was called with, one line per call.
std::string EngineCalls(const SimulatedMachine& machine, const std::string& program) {
  const std::string file = program == "fchba-emulex" ? "work/elxflash-calls.txt" : "work/engine-calls";
  return machine.Exists(file) ? machine.ReadFile(file) : "";
}

TEST(FaultTable, FlashWithALogThatCannotBeWritten) {
  const std::vector<std::string> kStart = {"---------------------------------------------------\n",
                                           "Loading references...", "done.\n", "Performing discovery...\n"};
  auto texts = [&](std::vector<std::string> more) {
    std::vector<std::string> all = kStart;
    all.insert(all.end(), more.begin(), more.end());
    return UnloggedTexts(all);
  };
  const std::string kEnd = UnloggedTexts({"Flash Engine exit code: ", "0", "\n", "Flash complete [", "1", "]\n"});
  // The command line, then the failed fsync of it.
  const std::string kQLogicFlash =
      texts({"Performing flash -- DO NOT INTERRUPT!\n", "Executing flash engine: ", "./orvaqlafwupdate", "\n"}) +
      kLogError + "flashed\n" + kEnd;
  const std::string kEmulexFlash =
      texts({"Preparing the Emulex Kit...", "done\n", "Performing flash -- DO NOT INTERRUPT!\n",
             "Executing flash engine: ", kKitScript + "  /update", "\n"}) +
      kLogError + "elxflash kit-1: flashing\n" + kEnd;

  const UnwritableLog kRows[] = {
      {"log on a full disk",
       "fchba-qlogic",
       [](SimulatedMachine& m) {
         QLogicMachine(m);
         LogOnAFullDisk(m);
       },
       {},
       kQLogicFlash,
       "warned\n",
       true,
       1,
       "[]\n",
       StillOnAFullDisk},
      {"log on a full disk, self-discovery",
       "fchba-qlogic",
       [](SimulatedMachine& m) {
         QLogicMachine(m);
         LogOnAFullDisk(m);
       },
       {"/d", "report.xml"},
       texts({"Generating self-discovery XML...", "done.\n"}),
       "",
       true,
       3,
       "",
       StillOnAFullDisk},
      {"log is a folder",
       "fchba-qlogic",
       [](SimulatedMachine& m) {
         QLogicMachine(m);
         LogIsAFolder(m);
       },
       {},
       kQLogicFlash,
       "warned\n",
       true,
       1,
       "[]\n",
       StillAnEmptyFolder},
      {"log is a folder, Emulex",
       "fchba-emulex",
       [](SimulatedMachine& m) {
         EmulexMachine(m);
         LogIsAFolder(m);
       },
       {},
       kEmulexFlash,
       "elxflash kit-1: progress on stderr\n",
       true,
       1,
       "kit-1 [/q]\nkit-1 [/update]\n",
       StillAnEmptyFolder},
      {"log folder is a file",
       "fchba-qlogic",
       [](SimulatedMachine& m) {
         QLogicMachine(m);
         m.WriteFile("/var/zrk", "not a folder");
       },
       {},
       texts({"ERROR! : Unable to lock /var/zrk/flash.lock.\n"}),
       "",
       false,
       7,
       "",
       [](const SimulatedMachine& m) { return m.ReadFile("/var/zrk") == "not a folder"; }},
  };
  for (const UnwritableLog& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    row.install(machine);
    BoundedResult run = RunBounded(machine, row.program, row.args, std::chrono::seconds(60));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, WithKitScript(row.out, machine));
    if (row.errChecked) {
      EXPECT_EQ(run.err, row.err);
    }
    EXPECT_EQ(run.exit_code, row.exitCode);
    EXPECT_EQ(EngineCalls(machine, row.program), row.engineCalls);
    EXPECT_TRUE(row.logUntouched(machine));
  }
}

}  // namespace
}  // namespace fchba::testing
