#include "driver/flash_lock.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;
using Outcome = FlashLock::Outcome;

TEST(FlashLock, LivesBesideTheLog) {
  EXPECT_EQ(FlashLockPathFor("/var/zrk/Component.log"), "/var/zrk/flash.lock");
  EXPECT_EQ(FlashLockPathFor("Component.log"), "flash.lock");
}

TEST(FlashLock, OneHolderAtATimeAndAFileLeftBehindHoldsNothingBack) {
  ScratchFolder folder;
  const std::string path = folder.Path("flash.lock");
  folder.Write("flash.lock", "left by a crashed run\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  {
    FlashLock first;
    ASSERT_EQ(first.Acquire(path), Outcome::kHeld);
    FlashLock second;
    EXPECT_EQ(second.Acquire(path), Outcome::kBusy);
  }
  FlashLock third;
  EXPECT_EQ(third.Acquire(path), Outcome::kHeld);
  EXPECT_EQ(folder.Read("flash.lock"), "left by a crashed run\n");
}

TEST(FlashLock, AnEngineKeepsItHeldThroughItsOwnRedirections) {
  ScratchFolder folder;
  const std::string path = folder.Path("flash.lock");
  pid_t engine;
  {
    FlashLock run;
    ASSERT_EQ(run.Acquire(path), Outcome::kHeld);
    engine = fork();
    ASSERT_GE(engine, 0);
    if (engine == 0) {
      // As an engine's command line does: descriptors 0 to 3 replaced.
      execl("/bin/sh", "sh", "-c", "exec sleep 30 0</dev/null 1>/dev/null 2>/dev/null 3>/dev/null", nullptr);
      _exit(127);
    }
  }
  // The run let go; its engine has not.
  FlashLock other;
  EXPECT_EQ(other.Acquire(path), Outcome::kBusy);
  kill(engine, SIGKILL);
  int status;
  waitpid(engine, &status, 0);
  EXPECT_EQ(other.Acquire(path), Outcome::kHeld);
}

// A file others may open (an earlier version made it 0644) lets anyone
// hold it: it is replaced by a file of mode 0600, and a hold on the old
// one stops no run.
TEST(FlashLock, AFileOthersCanOpenIsReplacedAndItsHoldersHoldNothing) {
  ScratchFolder folder;
  const std::string path = folder.Path("flash.lock");
  folder.Write("flash.lock", "old\n");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const int stranger = open(path.c_str(), O_RDONLY);
  ASSERT_GE(stranger, 0);
  ASSERT_EQ(flock(stranger, LOCK_EX | LOCK_NB), 0);
  {
    FlashLock run;
    EXPECT_EQ(run.Acquire(path), Outcome::kHeld);
    struct stat file;
    ASSERT_EQ(lstat(path.c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(file.st_uid, geteuid());
    EXPECT_EQ(folder.Read("flash.lock"), "");
    FlashLock second;  // runs still exclude each other on the new file
    EXPECT_EQ(second.Acquire(path), Outcome::kBusy);
  }
  close(stranger);
  // Nothing but the lock file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("")), {}), 1);
}

// Runs that meet an old file at once each replace it, possibly one after
// the other: still exactly one of them holds the lock. Each round starts
// kRuns processes together on a fresh 0644 file; each reports whether it
// holds the lock and keeps it until all have reported.
TEST(FlashLock, RunsThatMeetAnOldFileAtOnceStillExcludeEachOther) {
  constexpr int kRounds = 100;
  constexpr int kRuns = 4;
  ScratchFolder folder;
  const std::string path = folder.Path("flash.lock");
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove(path);
    folder.Write("flash.lock", "");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    int start[2], report[2], done[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t runs[kRuns];
    for (pid_t& run : runs) {
      run = fork();
      ASSERT_GE(run, 0);
      if (run == 0) {
        close(start[1]);
        close(done[1]);
        char byte;
        if (read(start[0], &byte, 1) != 0) _exit(2);  // all go when the pipe closes
        FlashLock lock;
        const char outcome = lock.Acquire(path) == Outcome::kHeld ? 'H' : 'B';
        if (write(report[1], &outcome, 1) != 1) _exit(2);
        if (read(done[0], &byte, 1) != 0) _exit(2);  // hold until every run reported
        _exit(0);
      }
    }
    close(start[0]);
    close(report[1]);
    close(done[0]);
    close(start[1]);
    std::string outcomes;
    char outcome;
    while (outcomes.size() < kRuns && read(report[0], &outcome, 1) == 1) outcomes += outcome;
    close(done[1]);
    for (pid_t run : runs) {
      int status;
      waitpid(run, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(report[0]);
    ASSERT_EQ(std::count(outcomes.begin(), outcomes.end(), 'H'), 1) << "round " << round << ": " << outcomes;
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(kRuns));
  }
}

TEST(FlashLock, UnavailableWithoutAFileToLock) {
  ScratchFolder folder;
  std::filesystem::create_symlink(folder.Path("target"), folder.Path("link"));
  for (const std::string& path : {folder.Path("missing/flash.lock"), folder.Path("link")}) {
    FlashLock lock;
    EXPECT_EQ(lock.Acquire(path), Outcome::kUnavailable) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path("target")));
}

}  // namespace
