#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace fchba {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void RunChild(const std::function<void(int)>& work, int readEnd, int writeEnd, pid_t parent) {
  close(readEnd);
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);  // the parent is already gone
  work(writeEnd);
  std::fflush(nullptr);
  // No exit handlers or destructors: they belong to the parent's run.
  _exit(0);
}

// Reads what the child sends until it closes the pipe, the deadline
// passes (false) or `receive` refuses (false).
bool Drain(int fd, const std::function<bool(std::string_view)>& receive, Clock::time_point deadline, bool* refused) {
  char buffer[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready = {fd, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (polled < 0 && errno != EINTR) return false;
    if (polled <= 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return true;  // closed (or unreadable): the child is done with it
    if (!receive(std::string_view(buffer, static_cast<size_t>(got)))) {
      *refused = true;
      return false;
    }
  }
}

// Waits for the child to end, at most until the deadline; true with its
// status when it did.
bool WaitUntil(pid_t child, Clock::time_point deadline, int* status) {
  for (;;) {
    pid_t done = waitpid(child, status, WNOHANG);
    if (done == child) return true;
    if (done < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    usleep(10000);
  }
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

ChildOutcome RunInChild(const std::function<void(int)>& work, const std::function<bool(std::string_view)>& receive,
                        std::chrono::milliseconds limit) {
  ChildOutcome outcome;
  const Clock::time_point deadline = Clock::now() + limit;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return outcome;
  std::fflush(nullptr);  // the child must not write the parent's buffered output again
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return outcome;
  }
  if (child == 0) RunChild(work, ends[0], ends[1], parent);
  close(ends[1]);
  setpgid(child, child);  // also here: the group must exist before a kill may name it

  bool refused = false;
  bool drained = Drain(ends[0], receive, deadline, &refused);
  close(ends[0]);
  int status = 0;
  if (drained && WaitUntil(child, deadline, &status)) {
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
  }
  outcome.timedOut = !refused;
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

}  // namespace fchba
