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

#include "platform/adopted_processes.h"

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

enum class Drained { kChildEnded, kTimedOut, kRefused };

// True once the child has ended; it stays a zombie (WNOWAIT), so that its
// process group cannot be taken by another process before it is ended.
bool HasEnded(pid_t child) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// Passes on what the child sends until the child has ended and everything
// it wrote has been read, the deadline passes or `receive` refuses. The end
// of the pipe is not waited for: a helper the child forked (a vendor
// library's daemon) may hold it open for ever.
Drained Drain(int fd, pid_t child, const std::function<bool(std::string_view)>& receive, Clock::time_point deadline) {
  char buffer[65536];
  bool closed = false;
  for (;;) {
    // Checked before reading: what the child wrote before it ended is in
    // the pipe by now, so reading until nothing is left takes it all.
    const bool ended = HasEnded(child);
    if (!ended && Clock::now() >= deadline) return Drained::kTimedOut;
    if (closed) {
      if (ended) return Drained::kChildEnded;
      usleep(10000);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready = {fd, POLLIN, 0};
    const int polled = poll(&ready, 1, ended ? 0 : static_cast<int>(std::clamp<long long>(left.count(), 0, 10)));
    if (polled < 0 && errno != EINTR) return ended ? Drained::kChildEnded : Drained::kTimedOut;
    if (polled <= 0) {
      if (ended && polled == 0) return Drained::kChildEnded;
      continue;
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      closed = true;  // closed (or unreadable): the child is done with it
      continue;
    }
    if (!receive(std::string_view(buffer, static_cast<size_t>(got)))) return Drained::kRefused;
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
  // Helpers the work leaves behind in sessions of their own become this
  // process's children once their parent has gone, so they can be ended.
  Adoption adoption;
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
  const unsigned long long childStart = ProcessStartTicks(child);

  const Drained drained = Drain(ends[0], child, receive, deadline);
  close(ends[0]);
  // The child's group goes whatever became of the child (its helpers are
  // in it), while the child, not yet reaped, still holds the group's number.
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EndAdoptedChildren(childStart);
  if (drained == Drained::kChildEnded) {
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } else {
    outcome.timedOut = drained == Drained::kTimedOut;
  }
  return outcome;
}

}  // namespace fchba
