/*
 * Tests what RunInChild reports and forwards for children that return, crash, abort, exit, hang or
 * have their bytes refused. Further tests check that processes the child starts, whether in its
 * own group or in a new session, end with the run. Each case also bounds the elapsed time, so a
 * wait that never ends fails the test instead of stalling it. Helper PIDs come back through
 * temporary files, and the check for an ended process reads /proc/PID/stat for absence or the
 * zombie state.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fchba {
namespace {

using std::chrono::milliseconds;

struct ChildCase {
  const char* label;
  void (*work)(int pipe);
  bool finished;
  bool timedOut;
  // The bytes that the receive callback should have collected, in order.
  std::string received;
};

TEST(RunInChild, TellsHowTheChildEndedWithinTheLimit) {
  const ChildCase cases[] = {
      {"returns", [](int pipe) { WriteAll(pipe, "done"); }, true, false, "done"},
      {"crashes",
       [](int pipe) {
         WriteAll(pipe, "a");
         // The "a" written before the crash still arrives, because the parent drains the pipe
         // after the child has ended.
         raise(SIGSEGV);
       },
       false, false, "a"},
      {"aborts",
       [](int pipe) {
         WriteAll(pipe, "b");
         std::abort();
       },
       false, false, "b"},
      {"exits with 3", [](int) { std::exit(3); }, false, false, ""},
      // Indistinguishable from returning by the status alone.
      {"exits with 0", [](int) { std::_Exit(0); }, true, false, ""},
      {"hangs",
       [](int pipe) {
         WriteAll(pipe, "c");
         // pause keeps the child alive, so only the 700 ms limit ends it, which sets timedOut.
         for (;;) pause();
       },
       false, true, "c"},
      {"closes the pipe and hangs",
       [](int pipe) {
         // Closing its own end does not end the run: the parent keeps waiting for the child itself
         // until the deadline.
         close(pipe);
         for (;;) pause();
       },
       false, true, ""},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string received;
    auto started = std::chrono::steady_clock::now();
    ChildOutcome outcome = RunInChild(
        c.work,
        [&](std::string_view bytes) {
          received.append(bytes);
          return true;
        },
        milliseconds(700));
    EXPECT_EQ(outcome.finished, c.finished);
    EXPECT_EQ(outcome.timedOut, c.timedOut);
    EXPECT_EQ(received, c.received);
    // Five seconds leaves ample room over the 700 ms limit while still catching an unbounded wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

TEST(RunInChild, PassesOnMoreThanAPipeHolds) {
  std::string received;
  ChildOutcome outcome = RunInChild(
      [](int pipe) {
        // Sixty-four blocks of 64 KiB make 4 MiB, far beyond a pipe's buffer, so the child blocks
        // in write unless the parent reads while it waits.
        for (int i = 0; i < 64; ++i) WriteAll(pipe, std::string(65536, static_cast<char>('a' + i % 26)));
      },
      [&](std::string_view bytes) {
        received.append(bytes);
        return true;
      },
      milliseconds(20000));
  EXPECT_TRUE(outcome.finished);
  ASSERT_EQ(received.size(), 64u * 65536u);
  // Offset 65536 * 27 starts block 27, whose letter is 'a' + 27 % 26 = 'b'.
  EXPECT_EQ(received[65536 * 27], 'b');
}

// True once the process is gone or a zombie, within two seconds.
bool Ended(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // ") Z " is the zombie state field following the parenthesised command name.
    if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

TEST(RunInChild, EndsAChildWhoseBytesAreRefusedWithTheShellsItStarted) {
  char pidFile[] = "/tmp/fchba-child-XXXXXX";
  int fd = mkstemp(pidFile);
  ASSERT_GE(fd, 0);
  close(fd);
  // The work lambda captures nothing, so the command reaches it through a static.
  static std::string command;
  // $! is the PID of the backgrounded sleep, recorded so the test can check that it died.
  command = std::string("sleep 30 & echo $! > ") + pidFile;
  auto started = std::chrono::steady_clock::now();
  ChildOutcome outcome = RunInChild(
      [](int pipe) {
        std::system(command.c_str());  // a process that would outlive the child
        // receive refuses every write, so the parent kills the child early. Neither finished nor
        // timedOut is then set.
        for (;;) WriteAll(pipe, "x");
      },
      [](std::string_view) { return false; }, milliseconds(20000));
  EXPECT_FALSE(outcome.finished);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  std::ifstream file(pidFile);
  pid_t sleeper = 0;
  file >> sleeper;
  std::remove(pidFile);
  ASSERT_GT(sleeper, 0);
  // The sleep shares the child's process group, so the group kill ends it.
  EXPECT_TRUE(Ended(sleeper));
}

}  // namespace
}  // namespace fchba

namespace fchba {
namespace {

// A child that leaves a sleeping helper holding the pipe, the helper in
// the child's group or in a session of its own: the run is done when the
// child is, and no helper outlives it.
TEST(RunInChild, AHelperHoldingThePipeNeitherDelaysNorOutlivesIt) {
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached helper" : "helper");
    char pidFile[] = "/tmp/fchba-helper-XXXXXX";
    int fd = mkstemp(pidFile);
    ASSERT_GE(fd, 0);
    close(fd);
    static std::string path;
    static bool detach;
    path = pidFile;
    detach = detached;
    std::string received;
    auto started = std::chrono::steady_clock::now();
    ChildOutcome outcome = RunInChild(
        [](int pipe) {
          if (fork() == 0) {
            // setsid moves the helper out of the child's process group, so only adoption and
            // EndAdoptedChildren can end it.
            if (detach) setsid();
            std::ofstream(path) << getpid() << "\n";
            for (;;) pause();
          }
          usleep(100000);  // the helper has noted its PID
          WriteAll(pipe, "all");
        },
        [&](std::string_view bytes) {
          received.append(bytes);
          return true;
        },
        milliseconds(20000));
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.timedOut);
    // The helper still holds the pipe open, yet the run finishes with "all" because draining stops
    // once the child has ended and the pipe is empty.
    EXPECT_EQ(received, "all");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    std::ifstream file(pidFile);
    pid_t helper = 0;
    file >> helper;
    std::remove(pidFile);
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(Ended(helper));
    // kill with signal 0 still succeeds on a zombie, so a failure here shows that the helper was
    // reaped.
    EXPECT_NE(kill(helper, 0), 0) << "reaped, not left a zombie";
  }
}

}  // namespace
}  // namespace fchba
