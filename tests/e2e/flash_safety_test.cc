// A started flash runs to its end, and only one runs at a time on a
// machine: signals to the run's process group, a console that goes away, a
// second run, a killed run and a lock file left behind, with a stand-in
// engine that works for a few seconds and notes whether it finished; and
// the progress line a terminal shows while the engine works.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/emulex_kit.h"
#include "tests/e2e/qlogic_machine.h"
#include "tests/harness/machine_session.h"

namespace fchba::testing {
namespace {

using std::chrono::milliseconds;

// Every wait is bounded; runs under a checker start far slower.
const milliseconds kLimit(120000);

// How long the stand-in engine works: long enough for a second run to
// start and finish meanwhile, also when every run is under valgrind.
int WorkMilliseconds() { return std::getenv("FCHBA_E2E_WRAPPER") != nullptr ? 20000 : 2000; }

const char kFlashWarning[] = "Performing flash -- DO NOT INTERRUPT!\n";
const char kFlashEnd[] = "Flash Engine exit code: 0\nFlash complete [1]\n";
const char kRefused[] = "ERROR! : Another flash is in progress.\n";

// One vendor's machine with one adapter due for an upgrade and a stand-in
// engine that works for `workMs` milliseconds.
struct Vendor {
  const char* program;
  std::function<void(SimulatedMachine&, int workMs)> prepare;
  std::string start;      // the console up to the flash decision
  std::string executing;  // the logged engine command line
  std::string engineLog;  // what the engine writes into the log before its work
  std::string engineEnd;  // and after it
  const char* workFile;   // where the engine notes "started" and "finished"
  std::function<std::string(const SimulatedMachine&)> engineCalls;  // one line per flash by the engine
  std::string oneCall;
  // When the command line names a folder the run makes for itself: reads
  // it off the machine while the engine works.
  std::function<std::string(const SimulatedMachine&)> executingNow = nullptr;

  std::string Console() const { return start + kFlashWarning + executing + kFlashEnd; }
  std::string Refused() const { return start + kRefused; }
  // The log of a whole run, with `meanwhile` logged by others while the
  // engine worked.
  std::string Log(const std::string& meanwhile = "") const {
    return start + kFlashWarning + executing + engineLog + meanwhile + engineEnd + kFlashEnd;
  }
};

Vendor QLogic() {
  return {"fchba-qlogic",
          [](SimulatedMachine& machine, int workMs) {
            AddQLogicAdapters(machine, {kDueAdapter});
            machine.WriteFile("work/reference.xml", QLogicCatalogue());
            InstallFakeEngine(machine, "orvaqlafwupdate",
                              {"stdout engine started", "work " + std::to_string(workMs), "stderr engine finished"});
          },
          kRunStart,
          "Executing flash engine: ./orvaqlafwupdate\n",
          "engine started\n",
          "engine finished\n",
          "work/fake-engine.work",
          FakeEngineCalls,
          "[./orvaqlafwupdate]\n"};
}

Vendor Brocade() {
  Vendor vendor = QLogic();
  vendor.program = "fchba-brocade";
  vendor.prepare = [](SimulatedMachine& machine, int workMs) {
    // A Brocade adapter (PCI vendor 1def) due for an upgrade.
    AddAdapters(machine, "bfahbaapi.so",
                {{"bx-300-0", "BX-300", "BIOS 3.1.0.0 built 2", 0x05, 0x0017, 0x001a, true, 0x1def}});
    machine.WriteFile("work/reference.xml",
                      "<?xml version=\"1.0\"?>\n<tolvo_fchba_reference><devices><device><type value=\"Firmware\"/>"
                      "<device_id value=\"1def.0017.1def.001a\"/><bios value=\"3.2.0.0\"/>"
                      "<duration value=\"300\"/></device></devices></tolvo_fchba_reference>\n");
    InstallFakeEngine(machine, "bcu",
                      {"stdout engine started", "work " + std::to_string(workMs), "stderr engine finished"});
  };
  vendor.executing = "Executing flash engine: ./bcu boot --update bfa_boot_fw -a\n";
  vendor.oneCall = "[./bcu] [boot] [--update] [bfa_boot_fw] [-a]\n";
  return vendor;
}

Vendor Emulex() {
  return {"fchba-emulex",
          [](SimulatedMachine& machine, int workMs) {
            AddEmulexKit(machine);
            machine.WriteFile("work/reference.xml",
                              EmulexCatalogue({{"10df.f100.10df.00f1", "LPx-1000", "201A12", "503A8", "120"}}));
            SetEmulexQuery(machine,
                           "HBA=LPx-1000, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US201A11, "
                           "Boot Code=UU503A8\n");
            machine.WriteFile("work/elxflash-work-seconds", std::to_string(workMs / 1000) + "\n");
          },
          kRunStart + kEmulexKitPrepared,
          "",  // read off the machine: the kit is unpacked into a folder of the run's own

          "elxflash kit-1: flashing\nelxflash kit-1: progress on stderr\n",
          "",
          "work/elxflash-work.txt",
          [](const SimulatedMachine& machine) {
            std::string calls = EmulexCalls(machine), updates;
            for (size_t at = calls.find("[/update]"); at != std::string::npos; at = calls.find("[/update]", at + 1)) {
              updates += "kit-1 [/update]\n";
            }
            return updates;
          },
          "kit-1 [/update]\n",
          [](const SimulatedMachine& machine) {
            return "Executing flash engine: '" + EmulexScriptPath(machine) +
                   "'  /update 1>> /var/zrk/Component.log 2>> /var/zrk/Component.log 3>> /var/zrk/Component.log\n";
          }};
}

std::string Work(const SimulatedMachine& machine, const Vendor& vendor) {
  return machine.Exists(vendor.workFile) ? machine.ReadFile(vendor.workFile) : "";
}

// A machine of the vendor with a session, ready for overlapping runs.
struct Bench {
  explicit Bench(const Vendor& v, int workMs = WorkMilliseconds()) : vendor(v) {
    vendor.prepare(machine, workMs);
    session = std::make_unique<MachineSession>(machine);
  }
  std::unique_ptr<BackgroundRun> Start(std::vector<std::string> args = {},
                                       BackgroundRun::Output output = BackgroundRun::Output::kFiles) {
    return std::make_unique<BackgroundRun>(*session, vendor.program, args, output);
  }
  bool EngineWorking() {
    if (!WaitForFileText(machine, vendor.workFile, "started", kLimit)) return false;
    if (vendor.executingNow) vendor.executing = vendor.executingNow(machine);
    return true;
  }

  Vendor vendor;
  SimulatedMachine machine;
  std::unique_ptr<MachineSession> session;
};

// The run completed as if nothing had happened, and its engine ran once to
// its end.
void ExpectCompleted(const Bench& bench, const BoundedResult& run, const std::string& meanwhile = "") {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, bench.vendor.Console());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(bench.machine.Log(), bench.vendor.Log(meanwhile));
  EXPECT_EQ(Work(bench.machine, bench.vendor), "started\nfinished\n");
  EXPECT_EQ(bench.vendor.engineCalls(bench.machine), bench.vendor.oneCall);
}

TEST(FlashSafety, GroupSignalsNeitherStopTheRunNorReachTheEngine) {
  // A terminal that closes, an interrupt key, a stop request, a quit key:
  // one machine each, all at once.
  const int kSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT};
  std::vector<std::unique_ptr<Bench>> benches;
  std::vector<std::unique_ptr<BackgroundRun>> runs;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    benches.push_back(std::make_unique<Bench>(QLogic()));
    runs.push_back(benches.back()->Start());
  }
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ASSERT_TRUE(benches[i]->EngineWorking());
    runs[i]->SignalGroup(kSignals[i]);
  }
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    SCOPED_TRACE(strsignal(kSignals[i]));
    BoundedResult run = runs[i]->Wait(kLimit);
    ExpectCompleted(*benches[i], run);
  }
}

TEST(FlashSafety, AConsoleThatGoesAwayCostsOnlyTheConsole) {
  // As `fchba-qlogic | sed '/Executing/q'`: the reader leaves while the
  // engine works, and every later console write fails.
  Bench bench(QLogic());
  std::unique_ptr<BackgroundRun> run = bench.Start({}, BackgroundRun::Output::kPipe);
  ASSERT_TRUE(run->ReadOutputUntil(bench.vendor.executing, kLimit));
  ASSERT_TRUE(bench.EngineWorking());
  run->CloseOutput();
  BoundedResult result = run->Wait(kLimit);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, bench.vendor.start + kFlashWarning + bench.vendor.executing);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(bench.machine.Log(), bench.vendor.Log());
  EXPECT_EQ(Work(bench.machine, bench.vendor), "started\nfinished\n");
}

// While a first run's engine works, a second flash run is refused before it
// starts anything, and a self-discovery run works as usual. The first run
// ends normally; the engine ran once.
void ExpectOneFlashAtATime(const Vendor& vendor) {
  Bench bench(vendor);
  std::unique_ptr<BackgroundRun> first = bench.Start();
  ASSERT_TRUE(bench.EngineWorking());
  BoundedResult second = bench.Start()->Wait(kLimit);
  BoundedResult discovery = bench.Start({"/d", "report.xml"})->Wait(kLimit);
  // Both ended while the engine still worked.
  EXPECT_EQ(Work(bench.machine, vendor), "started\n");

  EXPECT_FALSE(second.timedOut);
  EXPECT_EQ(second.exit_code, 7);
  EXPECT_EQ(second.out, vendor.Refused());
  EXPECT_EQ(second.err, "");
  EXPECT_FALSE(discovery.timedOut);
  EXPECT_EQ(discovery.exit_code, 3);
  const std::string reported = vendor.start + "Generating self-discovery XML...done.\n";
  EXPECT_EQ(discovery.out, reported);
  EXPECT_NE(bench.machine.ReadFile("work/report.xml").find("<device_id "), std::string::npos);

  ExpectCompleted(bench, first->Wait(kLimit), vendor.Refused() + reported);
}

TEST(FlashSafety, OneFlashAtATimeQLogic) { ExpectOneFlashAtATime(QLogic()); }

// Once for each of the other vendors: a second run is refused, and every
// stop signal sent to the first run's group changes nothing.
void ExpectAloneAndUninterrupted(const Vendor& vendor) {
  Bench bench(vendor);
  std::unique_ptr<BackgroundRun> first = bench.Start();
  ASSERT_TRUE(bench.EngineWorking());
  BoundedResult second = bench.Start()->Wait(kLimit);
  EXPECT_EQ(second.exit_code, 7);
  EXPECT_EQ(second.out, vendor.Refused());
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) first->SignalGroup(signal);
  ExpectCompleted(bench, first->Wait(kLimit), vendor.Refused());
}

TEST(FlashSafety, EmulexFlashIsAloneAndUninterrupted) { ExpectAloneAndUninterrupted(Emulex()); }

TEST(FlashSafety, BrocadeFlashIsAloneAndUninterrupted) { ExpectAloneAndUninterrupted(Brocade()); }

TEST(FlashSafety, AKilledRunLeavesItsEngineWorkingAndHoldingTheLock) {
  Bench bench(QLogic());
  std::unique_ptr<BackgroundRun> first = bench.Start();
  ASSERT_TRUE(bench.EngineWorking());
  first->SignalGroup(SIGKILL);
  BoundedResult killed = first->Wait(kLimit);
  EXPECT_EQ(killed.exit_code, 128 + SIGKILL);
  EXPECT_EQ(killed.out, bench.vendor.start + kFlashWarning + bench.vendor.executing);

  BoundedResult second = bench.Start()->Wait(kLimit);
  EXPECT_EQ(second.exit_code, 7);
  EXPECT_EQ(second.out, bench.vendor.Refused());

  ASSERT_TRUE(WaitForFileText(bench.machine, bench.vendor.workFile, "finished", kLimit));
  // The killed run logged nothing after its command; the engine did.
  const Vendor& vendor = bench.vendor;
  EXPECT_EQ(bench.machine.Log(),
            vendor.start + kFlashWarning + vendor.executing + vendor.engineLog + vendor.Refused() + vendor.engineEnd);
  EXPECT_EQ(FakeEngineCalls(bench.machine), bench.vendor.oneCall);
}

TEST(FlashSafety, ALockFileLeftBehindHoldsNothingBack) {
  Bench bench(QLogic(), 0);
  // As a crashed run or another tool might leave it.
  bench.machine.WriteFile("/var/zrk/flash.lock", "4242\n", 0600);
  BoundedResult run = bench.Start()->Wait(kLimit);
  ExpectCompleted(bench, run);
  EXPECT_EQ(bench.machine.ReadFile("/var/zrk/flash.lock"), "4242\n");
}

TEST(FlashSafety, ProgressLineOnATerminalOnly) {
  // Standard error on a terminal, standard output to a file.
  Bench bench(QLogic(), 2500);
  BoundedResult run = bench.Start({}, BackgroundRun::Output::kTerminal)->Wait(kLimit);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, bench.vendor.Console());
  EXPECT_EQ(bench.machine.Log(), bench.vendor.Log());

  // The due adapter's catalogue device expects 120 seconds. The line is
  // rewritten in place each second and blanked at the end; the terminal
  // shows nothing else, and nothing of it reaches standard output or the
  // log (standard error off a terminal shows nothing: every other test).
  const std::string clear = "\r" + std::string(std::string("Flashing: 0:00 of about 2:00").size(), ' ') + "\r";
  std::string expected;
  for (int second = 0; second < 10 && expected + clear != run.err; ++second) {
    expected += "\rFlashing: 0:0" + std::to_string(second) + " of about 2:00";
  }
  EXPECT_EQ(run.err, expected + clear);
  EXPECT_NE(run.err.find("\rFlashing: 0:00 of about 2:00\rFlashing: 0:01 of about 2:00"), std::string::npos);
}

}  // namespace
}  // namespace fchba::testing
