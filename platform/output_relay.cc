#include "platform/output_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fchba {
namespace {

// The log, appended to and created when missing, as the shell's ">>"
// would; -1 when it cannot be (a link, not a regular file, no folder).
int OpenLog(const std::string& logPath) {
  const int fd =
      open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  struct stat info;
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes all it can; false at the first failure.
bool WriteFully(int fd, const char* bytes, size_t size, size_t* written) {
  *written = 0;
  while (*written < size) {
    const ssize_t done = write(fd, bytes + *written, size - *written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    *written += static_cast<size_t>(done);
  }
  return true;
}

void CloseAllBut(int keep1, int keep2) {
  long highest = sysconf(_SC_OPEN_MAX);
  if (highest < 0 || highest > 65536) highest = 65536;
  for (int fd = 3; fd < highest; ++fd) {
    if (fd != keep1 && fd != keep2) close(fd);
  }
}

void IgnoreWakeUp(int) {}

[[noreturn]] void Relay(int input, const std::string& logPath, int doneFd, pid_t engine) {
  // Deaf to what stops a run: the engine's output must find its way.
  // A file size limit fails the write (EFBIG) instead of ending the relay.
  for (int ignored : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGXFSZ}) {
    signal(ignored, SIG_IGN);
  }
  // Woken when the engine ends (no SA_RESTART: poll returns).
  struct sigaction wake = {};
  wake.sa_handler = IgnoreWakeUp;
  sigemptyset(&wake.sa_mask);
  sigaction(SIGUSR1, &wake, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGUSR1);
  CloseAllBut(input, doneFd);  // no lock or file of the run stays held by the relay
  // Of the run's streams only standard output is needed (the console, once
  // the log fails); its input and error are not held open.
  const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing >= 0) {
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDERR_FILENO);
  }
  int log = OpenLog(logPath);
  char buffer[65536];
  for (;;) {
    // Once the engine has ended, what it wrote is in the pipe: when nothing
    // is left to read, all of it has been passed on.
    const bool engineEnded = getppid() != engine;
    pollfd ready = {input, POLLIN, 0};
    const int polled = poll(&ready, 1, engineEnded && doneFd >= 0 ? 0 : 1000);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) {
      if (polled == 0 && engineEnded && doneFd >= 0) {
        close(doneFd);
        doneFd = -1;
        // What the engine's own helpers write later goes to the log alone:
        // the console is not held open for them once the run is done.
        if (nothing >= 0) dup2(nothing, STDOUT_FILENO);
      }
      continue;
    }
    const ssize_t got = read(input, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // everything that held the pipe has closed it
    size_t logged = 0;
    if (log >= 0 && !WriteFully(log, buffer, static_cast<size_t>(got), &logged)) {
      // A full disk, or worse: the rest goes to the console, as when the
      // log cannot be opened at all.
      close(log);
      log = -1;
    }
    size_t shown;
    WriteFully(STDOUT_FILENO, buffer + logged, static_cast<size_t>(got) - logged, &shown);
  }
  _exit(0);
}

// The streams appended to the log directly: what the engine had before
// there was a relay.
void AppendStreamsToLog(const std::string& logPath) {
  const int log = OpenLog(logPath);
  if (log < 0) return;  // the engine keeps the run's own streams
  for (int stream : {1, 2, 3}) dup2(log, stream);
  if (log > 3) close(log);
}

}  // namespace

void RouteOutputThroughRelay(const std::string& logPath, int doneFd) {
  const pid_t engine = getpid();
  int ends[2];
  if (pipe(ends) != 0) {
    close(doneFd);
    AppendStreamsToLog(logPath);
    return;
  }
  const pid_t relay = fork();
  if (relay == 0) {
    close(ends[1]);
    Relay(ends[0], logPath, doneFd, engine);
  }
  close(doneFd);
  close(ends[0]);
  if (relay < 0) {
    close(ends[1]);
    AppendStreamsToLog(logPath);
    return;
  }
  for (int stream : {1, 2, 3}) dup2(ends[1], stream);
  if (ends[1] > 3) close(ends[1]);
}

}  // namespace fchba
