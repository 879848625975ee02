/*
 * Checks that a run's writes land in the machine's folder and never on the host, and that its
 * output, error and exit status come back intact. A killing signal must come back as 128 plus its
 * number, and only build executables may get the wrapper.
 */
#include "tests/harness/simulated_machine.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace fchba::testing {
namespace {

bool HostHas(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

TEST(SimulatedMachine, WritesLandInTheMachineAndNeverOnTheHost) {
  // Without this, the host checks at the end would prove nothing.
  ASSERT_FALSE(HostHas("/etc/fchba-harness-probe"));
  SimulatedMachine machine;
  machine.WriteFile("/sys/bus/pci/devices/0000:05:00.1/vendor", "0x1077\n");
  RunResult run = machine.Run(
      "/bin/sh", {"-c",
                  "echo probe > /etc/fchba-harness-probe; mkdir -p /var/zrk; echo line >> /var/zrk/Component.log;"
                  "touch /usr/lib/fchba-harness-probe; cat /sys/bus/pci/devices/0000:05:00.1/vendor; pwd >&2; exit 4"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.out, "0x1077\n");
  // pwd shows the host path of work/, the folder runs start in.
  EXPECT_EQ(run.err, machine.root() + "/work\n");
  EXPECT_EQ(machine.ReadFile("/etc/fchba-harness-probe"), "probe\n");
  EXPECT_EQ(machine.Log(), "line\n");
  EXPECT_TRUE(machine.Exists("/usr/lib/fchba-harness-probe"));
  EXPECT_FALSE(HostHas("/etc/fchba-harness-probe"));
  EXPECT_FALSE(HostHas("/usr/lib/fchba-harness-probe"));
  EXPECT_FALSE(HostHas("/sys/bus/pci/devices/0000:05:00.1/vendor"));
}

TEST(SimulatedMachine, ReportsAKillingSignalAsAShellWould) {
  SimulatedMachine machine;
  // kill -9 gives 128 + 9.
  EXPECT_EQ(machine.Run("/bin/sh", {"-c", "kill -9 $$"}).exit_code, 137);
}

TEST(SimulatedMachine, RunsOnlyExecutablesOfTheBuildUnderTheWrapper) {
  const char* before = std::getenv("FCHBA_E2E_WRAPPER");
  std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  // The double space and the tab check that the value is split on any run of whitespace; /bin/echo
  // as wrapper prints the command it was handed.
  setenv("FCHBA_E2E_WRAPPER", "/bin/echo  wrapped\tby", 1);
  SimulatedMachine machine;
  RunResult wrapped = machine.Run("fchba-qlogic", {"/s"});
  RunResult plain = machine.Run("/bin/echo", {"plain"});
  // The variable is restored before the checks, so later tests see it as it was.
  if (saved) {
    setenv("FCHBA_E2E_WRAPPER", saved->c_str(), 1);
  } else {
    unsetenv("FCHBA_E2E_WRAPPER");
  }
  // Only the bare name, which resolves into the build's bin folder, was wrapped.
  EXPECT_EQ(wrapped.out, "wrapped by " + BinaryPath("fchba-qlogic") + " /s\n");
  EXPECT_EQ(plain.out, "plain\n");
}

}  // namespace
}  // namespace fchba::testing
