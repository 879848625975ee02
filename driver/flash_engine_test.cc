#include "driver/flash_engine.h"

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "driver/component_log.h"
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
    EXPECT_EQ(RunFlashEngine(log, command, ""), 3);
    EXPECT_EQ(folder.Read(name),
              "before\nExecuting flash engine: " + command + "\nout\nerr\nthree\nFlash Engine exit code: 3\n");
  }
}

TEST(EngineLogRedirections, FollowTheLogPathAndKeepTheDefaultLogsForm) {
  EXPECT_EQ(EngineLogRedirections(ComponentLog::kDefaultPath),
            " 1>> /var/zrk/Component.log 2>> /var/zrk/Component.log 3>> /var/zrk/Component.log");
  EXPECT_EQ(EngineLogRedirections("/tmp/other.log"), " 1>> /tmp/other.log 2>> /tmp/other.log 3>> /tmp/other.log");
  EXPECT_EQ(EngineLogRedirections("/tmp/a b"), " 1>> '/tmp/a b' 2>> '/tmp/a b' 3>> '/tmp/a b'");
  EXPECT_EQ(EngineLogRedirections("it's"), " 1>> 'it'\\''s' 2>> 'it'\\''s' 3>> 'it'\\''s'");
}

}  // namespace
