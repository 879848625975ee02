/*
 * Checks the Brocade component on fixed inputs: the version pattern on a table of reported texts
 * and on two long ones, and Flash against a fake platform whose shell returns a chosen wait status
 * for each command. Each flash case gets its own fake platform and scratch log, so nothing
 * recorded in one case reaches the next.
 */
#include "vendors/brocade_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/flash_engine.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

TEST(BrocadeNormalizeVersion, TakesTheDottedQuadThatStartsFurthestRight) {
  // The greedy lead gives back characters from the end only until a quad can follow, so in
  // "1.2.3.4.5" the group starts at "2". Three numbers, a non-ASCII digit or an empty text fail
  // the whole match.
  const std::pair<std::wstring, std::wstring> kCases[] = {
      {L"BIOS 3.0.0.0 built 2", L"3.0.0.0"},
      {L"3.0.0.0", L"3.0.0.0"},
      {L"12.1.0.3", L"2.1.0.3"},  // the first number keeps its last digit
      {L"1.2.3.4.5", L"2.3.4.5"},
      {L"1.1.1.1 and 2.2.2.2", L"2.2.2.2"},
      {L"line one\n3.2.1.0\nline three", L"3.2.1.0"},  // "." crosses line ends
      {L"3.0.0", L"3.0.0"},                            // three numbers: unchanged
      {L"3.0.0.x", L"3.0.0.x"},
      {L"", L""},
      {L"\x0663.1.1.1", L"\x0663.1.1.1"},  // only ASCII digits count
  };
  ScratchFolder folder;
  BrocadeComp::CComponent component(folder.Path("log"));
  for (const auto& [reported, expected] : kCases) {
    EXPECT_EQ(component.NormalizeVersion(reported), expected) << reported.size();
  }
}

TEST(BrocadeNormalizeVersion, CopesWithAFullFieldOfDigitsAndDots) {
  ScratchFolder folder;
  BrocadeComp::CComponent component(folder.Path("log"));
  std::wstring dots;
  while (dots.size() < 255) dots += L"1.";
  std::wstring digits(255, L'9');
  EXPECT_EQ(component.NormalizeVersion(dots), L"1.1.1.1");
  EXPECT_EQ(component.NormalizeVersion(digits), digits);
}

TEST(BrocadeFlash, RunsBcuWithForceOnlyWhenForcedAndSucceedsOnlyOnZero) {
  struct Case {
    bool force;
    bool silent;
    int waitStatus;
    const char* command;
    int exitCode;
    int result;
  };
  // Wait statuses follow the shell: an exit code shifted left by 8, a bare 9 for signal 9 (logged
  // as 128 + 9 = 137), and -1 for a shell that could not run (logged as 255).
  const Case kCases[] = {
      {false, false, 0, "./bcu boot --update bfa_boot_fw -a", 0, 1},
      {true, false, 0, "./bcu boot --update bfa_boot_fw -a force", 0, 1},
      {false, true, 0, "./bcu boot --update bfa_boot_fw -a", 0, 1},  // silence is not passed on
      {false, false, 1 << 8, "./bcu boot --update bfa_boot_fw -a", 1, 7},
      {true, false, 3 << 8, "./bcu boot --update bfa_boot_fw -a force", 3, 7},
      {false, false, 127 << 8, "./bcu boot --update bfa_boot_fw -a", 127, 7},
      {false, false, 9, "./bcu boot --update bfa_boot_fw -a", 137, 7},
      {false, false, -1, "./bcu boot --update bfa_boot_fw -a", 255, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.command << " status " << c.waitStatus);
    fchba::testing::FakePlatform platform;
    fchba::ScopedPlatform scoped(platform);
    ScratchFolder folder;
    const std::string command = c.command;
    platform.SetShellStatus(command, c.waitStatus);
    BrocadeComp::CComponent component(folder.Path("log"));
    component.log.quiet = true;
    component.force = c.force;
    component.silent = c.silent;
    EXPECT_EQ(component.Flash(), c.result);
    // The chmod of ./bcu is the only plain shell command; the flash command runs as a session
    // logged to the component's log.
    EXPECT_EQ(platform.shell_commands(), (std::vector<std::string>{"chmod 755 ./bcu"}));
    EXPECT_EQ(platform.session_commands(), (std::vector<std::string>{command}));
    EXPECT_EQ(platform.session_logs(), (std::vector<std::string>{folder.Path("log")}));
    EXPECT_EQ(folder.Read("log"), "Executing flash engine: " + std::string(c.command) +
                                      "\nFlash Engine exit code: " + std::to_string(c.exitCode) + "\n");
  }
}

}  // namespace
