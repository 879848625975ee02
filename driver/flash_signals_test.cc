/*
 * Checks that the shield drops the stop signals and restores the earlier handlers, and that
 * commands started through the shell still get the default behaviour for TERM and PIPE.
 */
#include "driver/flash_signals.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

void Custom(int) {}

TEST(StopSignalShield, DropsTheStopSignalsAndRestoresWhatWasThere) {
  struct sigaction custom = {};
  custom.sa_handler = Custom;
  sigaction(SIGHUP, &custom, nullptr);
  {
    StopSignalShield shield;
    for (int signal : StopSignalShield::kSignals) EXPECT_EQ(raise(signal), 0);
  }
  // Still alive; what was there before is back.
  struct sigaction now;
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, Custom);
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

TEST(StopSignalShield, CommandsStartedMeanwhileKeepTheUsualBehaviour) {
  StopSignalShield shield;
  // system returns the shell's wait status; a shell killed by SIGTERM, which dumps no core, gives
  // a status equal to SIGTERM, so exec gave the shell the default action rather than the caught
  // handler.
  EXPECT_EQ(system("kill -TERM $$"), SIGTERM);
}

TEST(DropBrokenPipeSignals, AWriteToAPipeWithoutReaderFailsInsteadOfEndingTheProcess) {
  DropBrokenPipeSignals();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
  // A command the run starts ends on a broken pipe as usual.
  EXPECT_EQ(system("kill -PIPE $$"), SIGPIPE);
}

}  // namespace
