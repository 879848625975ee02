// Runs of fchba-brocade on simulated machines whose adapters bfahbaapi.so
// serves, with a fake bcu.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/qlogic_machine.h"

namespace fchba::testing {
namespace {

// Due (3.1.0.0 inside its text against 3.2.0.0); its key in lower case
// matches an upper-case device_id.
const QLogicAdapter kDue = {"bx-300-0", "BX-300", "BIOS 3.1.0.0 built 2", 0x05, 0x0017, 0x001a, true, 0x1def};
// Current (3.2.0.0).
const QLogicAdapter kCurrent = {"bx-400-0", "BX-400", "3.2.0.0", 0x07, 0x0013, 0x0014, true, 0x1def};
// Listed only inside a text of two keys: no whole match, so not supported.
const QLogicAdapter kContained = {"bx-500-0", "BX-500", "3.0.0.0", 0x09, 0x0013, 0x0015, true, 0x1def};

// Three entries whose keys are four hex fields joined by dots. The first key ends in upper-case
// 001A and still matches kDue's 0x001a. The second holds two keys separated by a space;
// kContained's key is the first of them, and a key found only inside such a text is not a match.
// The third entry is kCurrent's, with a duration of 60.
const char kCatalogue[] =
    "<?xml version=\"1.0\"?>\n<tolvo_fchba_reference>\n  <devices>\n"
    "    <device><type value=\"Firmware\"/><device_id value=\"1def.0017.1def.001A\"/>"
    "<bios value=\"3.2.0.0\"/><duration value=\"300\"/></device>\n"
    "    <device><type value=\"Boot\"/><device_id value=\"1def.0013.1def.0015 1def.0013.1def.0016\"/>"
    "<bios value=\"3.2.0.0\"/><duration value=\"300\"/></device>\n"
    "    <device><type value=\"Boot\"/><device_id value=\"1def.0013.1def.0014\"/>"
    "<bios value=\"3.2.0.0\"/><duration value=\"60\"/></device>\n"
    "  </devices>\n</tolvo_fchba_reference>\n";

class BrocadeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three adapters are served by bfahbaapi.so, but the expected report lists only kDue and
    // kCurrent.
    AddAdapters(machine, "bfahbaapi.so", {kDue, kContained, kCurrent});
    machine.WriteFile("work/reference.xml", kCatalogue);
    // The fake bcu writes one line to stdout and one to stderr; the flash tests expect both in the
    // log and neither on the console.
    InstallFakeEngine(machine, "bcu", {"stdout bcu: updated", "stderr bcu: a warning"});
  }

  SimulatedMachine machine;
};

TEST_F(BrocadeRun, SelfDiscoveryReportsTheAdapterKeysOfExactMatches) {
  // /d with a path only writes the discovery report under work/ and exits 3, with no call to bcu.
  RunResult run = machine.Run("fchba-brocade", {"/d", "report.xml"});
  EXPECT_EQ(run.out, std::string(kRunStart) + "Generating self-discovery XML...done.\n") << run.err;
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(machine.ReadFile("work/report.xml"),
            std::string(kReportHead) + "  <devices>\n" +
                ReportDevice("1def.0017.1def.001a", "BX-300", "3.2.0.0", "3.1.0.0", "upgrade", "300") +
                ReportDevice("1def.0013.1def.0014", "BX-400", "3.2.0.0", "3.2.0.0", "rewrite", "60") +
                "  </devices>\n</orva_rom_discovery>\n");
  EXPECT_EQ(FakeEngineCalls(machine), "");
}

TEST_F(BrocadeRun, UpdatesWithBcuAndAppendsItsOutputToTheLog) {
  // The log already holds a line, so the run must append to it rather than replace it.
  machine.WriteFile("/var/zrk/Component.log", "from an earlier run\n");
  RunResult run = machine.Run("fchba-brocade");
  const std::string before = std::string(kRunStart) +
                             "Performing flash -- DO NOT INTERRUPT!\n"
                             "Executing flash engine: ./bcu boot --update bfa_boot_fw -a\n";
  const std::string after = "Flash Engine exit code: 0\nFlash complete [1]\n";
  EXPECT_EQ(run.out, before + after) << run.err;
  // A successful flash ends with exit code 1, not 0.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FakeEngineCalls(machine), "[./bcu] [boot] [--update] [bfa_boot_fw] [-a]\n");
  // The bcu lines from stdout and stderr land in the log between the Executing line and the
  // exit-code line, though run.out lacks them.
  EXPECT_EQ(machine.Log(), "from an earlier run\n" + before + "bcu: updated\nbcu: a warning\n" + after);
  struct stat info {};
  // After the run, work/bcu exists with permission bits 0755, so that ./bcu can be executed.
  ASSERT_EQ(stat(machine.HostPath("work/bcu").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(BrocadeRun, ForceIsPassedOnAndSilenceIsNot) {
  // /s empties the console output and is not passed to bcu, while /f adds force as the last bcu
  // argument and to the logged command.
  RunResult run = machine.Run("fchba-brocade", {"/s", "/f"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(FakeEngineCalls(machine), "[./bcu] [boot] [--update] [bfa_boot_fw] [-a] [force]\n");
  EXPECT_NE(machine.Log().find("Executing flash engine: ./bcu boot --update bfa_boot_fw -a force\n"),
            std::string::npos);
}

TEST_F(BrocadeRun, OnlyExitCodeZeroIsAFlash) {
  struct Case {
    const char* directive;
    int bcuExit;  // as logged
    int result;
  };
  // Exit 0 maps to result 1 and every other status to 7; a kill by signal 9 is logged as 137, that
  // is 128 plus 9.
  const Case kCases[] = {
      {"exit 0", 0, 1}, {"exit 1", 1, 7}, {"exit 3", 3, 7}, {"exit 127", 127, 7}, {"signal 9", 137, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.directive);
    // One machine serves every case, so each case rewrites the fake engine's directive before its
    // run.
    machine.WriteFile("work/fake-engine.conf", std::string(c.directive) + "\n");
    RunResult run = machine.Run("fchba-brocade");
    EXPECT_EQ(run.out, std::string(kRunStart) +
                           "Performing flash -- DO NOT INTERRUPT!\n"
                           "Executing flash engine: ./bcu boot --update bfa_boot_fw -a\n"
                           "Flash Engine exit code: " +
                           std::to_string(c.bcuExit) + "\nFlash complete [" + std::to_string(c.result) + "]\n");
    EXPECT_EQ(run.exit_code, c.result);
  }
}

TEST(BrocadeRunWithoutAdapters, WarnsAndFails) {
  SimulatedMachine machine;
  AddAdapters(machine, "bfahbaapi.so", {});
  machine.WriteFile("work/reference.xml", kCatalogue);
  // Even with /f, a machine without adapters prints only the warning and exits 7.
  RunResult run = machine.Run("fchba-brocade", {"/f"});
  EXPECT_EQ(run.out, std::string(kRunStart) + "WARNING! : No supported adapters found.\n");
  EXPECT_EQ(run.exit_code, 7);
}

}  // namespace
}  // namespace fchba::testing
