// Update runs of fchba-qlogic on simulated machines with QLogic adapters and
// a fake flash engine.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/qlogic_machine.h"

namespace fchba::testing {
namespace {

// The engine's file name; runs execute it from work as ./orvaqlafwupdate.
const char kEngine[] = "orvaqlafwupdate";

// The due and the current adapter, the catalogue and an engine that writes
// to each of its streams and exits with 0.
class QLogicUpdate : public ::testing::Test {
 protected:
  // Each engine line's prefix picks the stream it is written to, stdout, stderr or descriptor 3;
  // the log gets the text after the prefix, as the first test shows.
  void SetUp() override {
    AddQLogicAdapters(machine, {kDueAdapter, kCurrentAdapter});
    machine.WriteFile("work/reference.xml", QLogicCatalogue());
    InstallFakeEngine(machine, kEngine,
                      {"stdout engine: writing boot code", "stderr engine: a warning", "fd3 engine: a note"});
  }

  SimulatedMachine machine;
};

// With only the QX2100 due, the engine gets no options; its exit 0 becomes the run's 1, and the
// log keeps what an earlier run left in it before this run's lines.
TEST_F(QLogicUpdate, AnUpgradeDueRunsTheEngineOnceWithoutOptions) {
  machine.WriteFile("/var/zrk/Component.log", "from an earlier run\n");
  RunResult run = machine.Run("fchba-qlogic");
  const std::string before = std::string(kRunStart) +
                             "Performing flash -- DO NOT INTERRUPT!\n"
                             "Executing flash engine: ./orvaqlafwupdate\n";
  const std::string after = "Flash Engine exit code: 0\nFlash complete [1]\n";
  EXPECT_EQ(run.out, before + after) << run.err;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FakeEngineCalls(machine), "[./orvaqlafwupdate]\n");
  // The engine's streams are appended: nothing written before is lost.
  EXPECT_EQ(machine.Log(), "from an earlier run\n" + before +
                               "engine: writing boot code\nengine: a warning\nengine: a note\n" + after);
  // The engine file must end up with mode 0755 exactly; masking with 07777 drops the file type but
  // keeps setuid, setgid and sticky, so those must be clear too.
  struct stat info {};
  ASSERT_EQ(stat(machine.HostPath("work/orvaqlafwupdate").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// Whatever order or form, slash or dash, the options take, the engine always gets /s before /f;
// silent empties the console but leaves the log whole.
TEST_F(QLogicUpdate, SilentComesBeforeForceWhateverTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    const char* command;
    const char* calls;
    bool silent;
  };
  const Case kCases[] = {
      {{"/s", "/f"}, "./orvaqlafwupdate /s /f", "[./orvaqlafwupdate] [/s] [/f]\n", true},
      {{"/f", "/s"}, "./orvaqlafwupdate /s /f", "[./orvaqlafwupdate] [/s] [/f]\n", true},
      {{"-f", "-s"}, "./orvaqlafwupdate /s /f", "[./orvaqlafwupdate] [/s] [/f]\n", true},
      {{"/f"}, "./orvaqlafwupdate /f", "[./orvaqlafwupdate] [/f]\n", false},
      {{"/s"}, "./orvaqlafwupdate /s", "[./orvaqlafwupdate] [/s]\n", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    // A fresh machine per case, so its log and call record hold that case alone; the fixture's
    // machine is not used here.
    SimulatedMachine machine;
    AddQLogicAdapters(machine, {kDueAdapter});
    machine.WriteFile("work/reference.xml", QLogicCatalogue());
    InstallFakeEngine(machine, kEngine, {});
    RunResult run = machine.Run("fchba-qlogic", c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(FakeEngineCalls(machine), c.calls);
    const std::string log = std::string(kRunStart) + "Performing flash -- DO NOT INTERRUPT!\n" +
                            "Executing flash engine: " + c.command +
                            "\nFlash Engine exit code: 0\nFlash complete [1]\n";
    EXPECT_EQ(machine.Log(), log);
    EXPECT_EQ(run.out, c.silent ? "" : log);
  }
}

// Exit 0 becomes 1 and 1 becomes 3; 11, 12, 13, 15, 18, 127 and 255 pass through; 2 to 10, 14, 16
// and 17 become 7. A signal shows as 128 plus its number, so signal 9 gives 137, and that is
// passed through as well.
TEST_F(QLogicUpdate, EngineExitCodesBecomeTheRunsResult) {
  struct Case {
    const char* directive;
    int engineExit;  // as logged
    int result;      // the run's exit code
  };
  const Case kCases[] = {
      {"exit 0", 0, 1},       {"exit 1", 1, 3},       {"exit 2", 2, 7},    {"exit 3", 3, 7},    {"exit 4", 4, 7},
      {"exit 5", 5, 7},       {"exit 6", 6, 7},       {"exit 7", 7, 7},    {"exit 8", 8, 7},    {"exit 9", 9, 7},
      {"exit 10", 10, 7},     {"exit 11", 11, 11},    {"exit 12", 12, 12}, {"exit 13", 13, 13}, {"exit 14", 14, 7},
      {"exit 15", 15, 15},    {"exit 16", 16, 7},     {"exit 17", 17, 7},  {"exit 18", 18, 18}, {"exit 127", 127, 127},
      {"exit 255", 255, 255}, {"signal 9", 137, 137},  // killed: passed on, never read as a completed flash
      {"signal 2", 130, 130},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.directive);
    // All cases share the fixture's machine, so the directive is rewritten each time and the log
    // keeps growing, which is why only its tail is compared.
    machine.WriteFile("work/fake-engine.conf", std::string(c.directive) + "\n");
    RunResult run = machine.Run("fchba-qlogic");
    const std::string tail = "Flash Engine exit code: " + std::to_string(c.engineExit) + "\nFlash complete [" +
                             std::to_string(c.result) + "]\n";
    EXPECT_EQ(run.out, std::string(kRunStart) +
                           "Performing flash -- DO NOT INTERRUPT!\nExecuting flash engine: ./orvaqlafwupdate\n" + tail);
    EXPECT_EQ(run.exit_code, c.result);
    // The log ends the same way (the shell may have noted a killed engine
    // before).
    std::string log = machine.Log();
    // std::min keeps substr from throwing should the log be shorter than the tail.
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), tail.size())), tail);
  }
}

// Without the engine file the shell answers 127, which is logged as the engine's code and becomes
// the run's result.
TEST_F(QLogicUpdate, AMissingEngineGivesTheShellsNotFoundCode) {
  std::filesystem::remove(machine.HostPath("work/orvaqlafwupdate"));
  RunResult run = machine.Run("fchba-qlogic");
  EXPECT_EQ(run.exit_code, 127);
  EXPECT_NE(run.out.find("Flash Engine exit code: 127\nFlash complete [127]\n"), std::string::npos) << run.out;
}

// The QX2100 runs 2.00 and the QX2200 1.90. The first case makes both a rewrite, the second both a
// downgrade, the third one of each; none of these alone is due, so a plain run does nothing and
// exits 3, while /f flashes.
TEST_F(QLogicUpdate, ARewriteOrDowngradeAloneNeedsForce) {
  struct Case {
    const char* biosDue;
    const char* biosCurrent;
  };
  const Case kCases[] = {{"2.00", "1.90"}, {"1.00", "1.00"}, {"2.00", "1.00"}};  // rewrite, downgrade, both
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.biosDue) + " " + c.biosCurrent);
    machine.WriteFile("work/reference.xml", QLogicCatalogue(c.biosDue, c.biosCurrent));
    // Emptying the call record lets each case check only its own two runs.
    machine.WriteFile("work/fake-engine.calls", "");

    RunResult plain = machine.Run("fchba-qlogic");
    EXPECT_EQ(plain.out, std::string(kRunStart) + "NOTICE : No operation was done.\n");
    EXPECT_EQ(plain.exit_code, 3);
    EXPECT_EQ(FakeEngineCalls(machine), "");

    RunResult forced = machine.Run("fchba-qlogic", {"/f"});
    EXPECT_EQ(forced.out, std::string(kRunStart) +
                              "Performing flash -- DO NOT INTERRUPT!\nExecuting flash engine: ./orvaqlafwupdate /f\n"
                              "Flash Engine exit code: 0\nFlash complete [1]\n");
    EXPECT_EQ(forced.exit_code, 1);
    EXPECT_EQ(FakeEngineCalls(machine), "[./orvaqlafwupdate] [/f]\n");
  }
}

// The only adapter is unlisted: with force the run reports no supported hardware, without it no
// operation; both exit 3, and the log keeps both runs in order.
TEST(QLogicUpdateWithoutMatch, ForceFindsNoSupportedHardware) {
  SimulatedMachine machine;
  AddQLogicAdapters(machine, {kUnlistedAdapter});
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  InstallFakeEngine(machine, kEngine, {});
  RunResult forced = machine.Run("fchba-qlogic", {"/f"});
  EXPECT_EQ(forced.out, std::string(kRunStart) + "ERROR! : No supported hardware was found.\n");
  EXPECT_EQ(forced.exit_code, 3);
  RunResult plain = machine.Run("fchba-qlogic");
  EXPECT_EQ(plain.out, std::string(kRunStart) + "NOTICE : No operation was done.\n");
  EXPECT_EQ(plain.exit_code, 3);
  EXPECT_EQ(FakeEngineCalls(machine), "");
  EXPECT_EQ(machine.Log(), forced.out + plain.out);
}

// An enumeration with no adapter warns and exits 7 whether forced or not, and the engine is never
// run.
TEST(QLogicUpdateWithoutAdapters, WarnsAndFailsWithAndWithoutForce) {
  SimulatedMachine machine;
  AddQLogicAdapters(machine, {});  // the library is listed but serves no adapter
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  InstallFakeEngine(machine, kEngine, {});
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/f"}}) {
    RunResult run = machine.Run("fchba-qlogic", args);
    EXPECT_EQ(run.out, std::string(kRunStart) + "WARNING! : No supported adapters found.\n");
    EXPECT_EQ(run.exit_code, 7);
  }
  EXPECT_EQ(FakeEngineCalls(machine), "");
}

// Each command line runs on two otherwise equal machines, one with /etc/redhat-release, and every
// output is compared: console, exit code, log, report and engine calls.
TEST(QLogicReleaseFile, ARedHatReleaseChangesNothingInARun) {
  const std::vector<std::string> kArgs[] = {{}, {"/f", "/s"}, {"/d", "report.xml"}};
  for (const auto& args : kArgs) {
    SCOPED_TRACE(args.empty() ? "no options" : args[0]);
    RunResult runs[2];
    std::string logs[2], reports[2], calls[2];
    // Index 0 is the machine without the release file, 1 the one with it.
    for (int withRelease = 0; withRelease < 2; ++withRelease) {
      SimulatedMachine machine;
      if (withRelease) {
        machine.WriteFile("/etc/redhat-release", "Red Hat Enterprise Linux Server release 5.4 (Tikanga)\n");
      }
      AddQLogicAdapters(machine, {kDueAdapter, kCurrentAdapter});
      machine.WriteFile("work/reference.xml", QLogicCatalogue());
      InstallFakeEngine(machine, kEngine, {"stdout engine: done"});
      runs[withRelease] = machine.Run("fchba-qlogic", args);
      logs[withRelease] = machine.Log();
      reports[withRelease] = machine.ReadFile("work/report.xml");
      calls[withRelease] = FakeEngineCalls(machine);
    }
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(runs[1].exit_code, runs[0].exit_code);
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(calls[1], calls[0]);
  }
}

}  // namespace
}  // namespace fchba::testing
