#include "driver/flash_engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/component_log.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

TEST(EngineExitCode, ReadsRealWaitStatuses) {
  struct Case {
    const char* command;
    int expected;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 1", 1},
      {"exit 17", 17},
      {"exit 255", 255},
      {"kill -9 $$", 128 + SIGKILL},
      {"kill -INT $$", 128 + SIGINT},
      {"kill -TERM $$", 128 + SIGTERM},
      {"no-such-command-here 2>/dev/null", 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(EngineExitCode(system(c.command)), c.expected);
  }
}

TEST(EngineExitCode, AShellThatCannotStartGives255) { EXPECT_EQ(EngineExitCode(-1), 255); }

// The engine really runs: whatever it writes on its three streams lands in
// the component's own log after the lines logged before it, wherever that
// log is, even at a path the shell would otherwise split or expand.
TEST(RunFlashEngine, AppendsTheEnginesStreamsToTheLogItWasGiven) {
  const char* const kLogNames[] = {"Component.log", "log with blanks", "it's $HOME; *.log"};
  for (const char* name : kLogNames) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    ComponentLog log(folder.Path(name));
    log.quiet = true;
    log.Write("before\n");
    const std::string command = "sh -c 'echo out; echo err >&2; echo three >&3; exit 3'";
    EXPECT_EQ(RunFlashEngine(log, command, "", -1), 3);
    EXPECT_EQ(folder.Read(name),
              "before\nExecuting flash engine: " + command + "\nout\nerr\nthree\nFlash Engine exit code: 3\n");
  }
}

TEST(RunFlashEngine, WithALogItCannotWriteTheEngineWritesToTheRunsOwnStreams) {
  const std::string kError = "ERROR : Unable to write to log file\n";
  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped(platform);
  ScratchFolder folder;
  ComponentLog log(folder.Path("missing/Component.log"));
  ::testing::internal::CaptureStdout();
  log.Write("Performing flash -- DO NOT INTERRUPT!\n");
  EXPECT_EQ(RunFlashEngine(log, "./kit.sh  /update", "", 90, LoggedCommand::kWithRedirections), 0);
  // Each text fails alike, and so does the fsync of the command line; the
  // command shown is the one that ran.
  std::string expected;
  for (const char* text : {"Performing flash -- DO NOT INTERRUPT!\n", "Executing flash engine: ", "./kit.sh  /update",
                           "\n", "", "Flash Engine exit code: ", "0", "\n"}) {
    expected += text + kError;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
  EXPECT_EQ(platform.session_commands(), std::vector<std::string>{"./kit.sh  /update"});
  EXPECT_EQ(platform.session_logs(), std::vector<std::string>{""});
}

// Standard error on a pseudo-terminal while the engine works for two
// seconds; a pipe and a failing log as witnesses.
std::string ProgressShown(bool terminal, const std::string& logPath) {
  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped(platform);
  ComponentLog log(logPath);
  log.quiet = true;
  platform.SetSessionSeconds("./engine", 2);

  int reader, writer;
  if (terminal) {
    reader = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(reader, 0);
    grantpt(reader);
    unlockpt(reader);
    writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
  } else {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    reader = ends[0];
    writer = ends[1];
  }
  const int savedError = dup(STDERR_FILENO);
  dup2(writer, STDERR_FILENO);
  ::testing::internal::CaptureStdout();
  log.Write("Performing flash -- DO NOT INTERRUPT!\n");
  RunFlashEngine(log, "./engine", "", 180);
  ::testing::internal::GetCapturedStdout();
  dup2(savedError, STDERR_FILENO);
  close(savedError);
  close(writer);

  std::string shown;
  pollfd ready = {reader, POLLIN, 0};
  char buffer[512];
  for (ssize_t got; poll(&ready, 1, 200) > 0 && (got = read(reader, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<size_t>(got));
  }
  close(reader);
  return shown;
}

TEST(RunFlashEngine, ShowsProgressOnATerminalOnlyAndNeverInTheLog) {
  ScratchFolder folder;
  const std::string line = "Flashing: 0:00 of about 3:00";
  EXPECT_EQ(ProgressShown(true, folder.Path("Component.log")),
            "\r" + line + "\rFlashing: 0:01 of about 3:00\rFlashing: 0:02 of about 3:00\r" +
                std::string(line.size(), ' ') + "\r");
  EXPECT_EQ(folder.Read("Component.log").find("Flashing"), std::string::npos);
  EXPECT_EQ(ProgressShown(false, folder.Path("Component.log")), "");
  // The engine's own output shares the terminal when the log fails.
  EXPECT_EQ(ProgressShown(true, folder.Path("missing/Component.log")), "");
}

TEST(RealPlatform, RunsTheCommandInASessionOfItsOwnAndCountsTheSeconds) {
  fchba::Platform& real = fchba::RealPlatform();
  // Field 6 of /proc/PID/stat is the session: the shell leads its own.
  EXPECT_EQ(real.RunInOwnSession("[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ ]", "", nullptr), 0);
  EXPECT_EQ(real.RunInOwnSession("exit 17", "", nullptr), 17 << 8);
  EXPECT_EQ(EngineExitCode(real.RunInOwnSession("kill -TERM $$", "", nullptr)), 128 + SIGTERM);

  std::vector<int> seconds;
  EXPECT_EQ(real.RunInOwnSession("sleep 2.3", "", [&](int second) { seconds.push_back(second); }), 0);
  EXPECT_EQ(seconds, (std::vector<int>{1, 2}));

  // A caller that ignores SIGCHLD would have the child reaped unseen.
  signal(SIGCHLD, SIG_IGN);
  EXPECT_EQ(real.RunInOwnSession("exit 3", "", nullptr), 3 << 8);
  signal(SIGCHLD, SIG_DFL);
}

TEST(EngineLogRedirections, FollowTheLogPathAndKeepTheDefaultLogsForm) {
  EXPECT_EQ(EngineLogRedirections(ComponentLog::kDefaultPath),
            " 1>> /var/zrk/Component.log 2>> /var/zrk/Component.log 3>> /var/zrk/Component.log");
  EXPECT_EQ(EngineLogRedirections("/tmp/other.log"), " 1>> /tmp/other.log 2>> /tmp/other.log 3>> /tmp/other.log");
  EXPECT_EQ(EngineLogRedirections("/tmp/a b"), " 1>> '/tmp/a b' 2>> '/tmp/a b' 3>> '/tmp/a b'");
  EXPECT_EQ(EngineLogRedirections("it's"), " 1>> 'it'\\''s' 2>> 'it'\\''s' 3>> 'it'\\''s'");
}

}  // namespace
