#include "driver/flash_engine.h"

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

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

}  // namespace
