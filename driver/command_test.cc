/*
 * Checks that RunAndCapture returns a command's standard output byte for byte, whatever its
 * length, line ends, NUL bytes or exit status. It also checks that standard error is left alone
 * and that "ERROR" comes back for a command the platform cannot start.
 */
#include "driver/command.h"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace {

// These run real /bin/sh commands through the real platform.
TEST(RunAndCapture, ReturnsTheWholeStandardOutput) {
  // Two 300-character lines, the second ending in y, so a dropped or repeated stretch changes the
  // result.
  const std::string kLong(300, 'x');
  struct Case {
    const char* name;
    std::string command;
    std::string expected;
  } const kCases[] = {
      {"no output", "true", ""},
      {"one line", "echo hello", "hello\n"},
      {"no final line end", "printf 'a\\nb'", "a\nb"},
      {"long lines", "printf '%s\\n%s\\n' " + kLong + " " + kLong + "y", kLong + "\n" + kLong + "y\n"},
      {"exit status is not examined", "echo partial; exit 3", "partial\n"},
      {"NUL bytes are kept", "printf 'a\\000b\\000\\000c\\n'", std::string("a\0b\0\0c\n", 7)},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RunAndCapture(c.command), c.expected) << c.name;
  }
}

TEST(RunAndCapture, LeavesStandardErrorToTheProgram) {
  ::testing::internal::CaptureStderr();
  std::string output = RunAndCapture("echo kept; echo oops >&2");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "oops\n");
  EXPECT_EQ(output, "kept\n");
}

TEST(RunAndCapture, ReturnsTheWholeOfALargeOutput) {
  std::string output = RunAndCapture("seq 1 20000");
  // 108894 is 9 one-digit lines of 2 bytes, 90 of 3, 900 of 4, 9000 of 5 and 10001 of 6: 18 + 270
  // + 3600 + 45000 + 60006.
  EXPECT_EQ(output.size(), 108894u);
  EXPECT_EQ(output.substr(0, 4), "1\n2\n");
  EXPECT_EQ(output.substr(output.size() - 6), "20000\n");
}

TEST(RunAndCapture, SaysErrorWhenTheCommandCannotBeStarted) {
  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped(platform);
  platform.SetCaptureFails("cat /etc/redhat-release");
  platform.SetCaptureOutput("uname", "Linux\n");
  // Only the failing command reads "ERROR"; the next capture is unaffected.
  EXPECT_EQ(RunAndCapture("cat /etc/redhat-release"), "ERROR");
  EXPECT_EQ(RunAndCapture("uname"), "Linux\n");
}

}  // namespace
