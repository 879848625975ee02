#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/output_relay.h"

namespace fchba {
namespace {

// Reads to the end, or until more than `limit` bytes came (false).
bool ReadAll(FILE* stream, std::string* sink, size_t limit) {
  sink->clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    if (got > limit - sink->size()) {
      sink->clear();
      return false;
    }
    sink->append(buffer, got);
  }
  return true;
}

bool StatKind(const std::string& path, mode_t kind) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);  // files, links and (emptied, depth first) folders alike
  return 0;
}

// Waits for the child, going on when a signal interrupts. With everySecond,
// wakes at each whole second elapsed to call it (SIGCHLD, blocked, ends a
// wait early).
int WaitForChild(pid_t child, const sigset_t& childSignal, const std::function<void(int)>& everySecond) {
  int status = -1;
  if (!everySecond) {
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return status;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  int announced = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) return -1;
    const Clock::duration elapsed = Clock::now() - start;
    const int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    if (seconds > announced) {
      announced = seconds;
      everySecond(seconds);
      continue;
    }
    const long long left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::seconds(announced + 1) - elapsed).count();
    const timespec wait = {static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    sigtimedwait(&childSignal, nullptr, &wait);
  }
}

// Waits until every writer has closed the pipe.
void WaitForClose(int fd) {
  char byte;
  for (;;) {
    const ssize_t got = read(fd, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}

class PosixPlatform final : public Platform {
 public:
  int RunShell(const std::string& command) override {
    std::fflush(nullptr);  // keep console order ahead of the child's output
    return std::system(command.c_str());
  }

  int RunInOwnSession(const std::string& command, const std::string& outputLog,
                      const std::function<void(int)>& everySecond) override {
    std::fflush(nullptr);  // keep console order ahead of the child's output
    // SIGCHLD at its default, so that the child is not reaped behind the
    // wait's back (a caller may have started the run with it ignored), and
    // blocked, so that its arrival ends a timed wait.
    struct sigaction childDefault = {}, previousAction;
    childDefault.sa_handler = SIG_DFL;
    sigemptyset(&childDefault.sa_mask);
    sigaction(SIGCHLD, &childDefault, &previousAction);
    sigset_t childSignal, previousMask;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, &previousMask);

    // Closed by the relay once it has passed on what the command wrote.
    int relayDone[2] = {-1, -1};
    if (!outputLog.empty() && pipe2(relayDone, O_CLOEXEC) != 0) relayDone[0] = relayDone[1] = -1;

    int status = -1;
    const pid_t child = fork();
    if (child == 0) {
      sigprocmask(SIG_SETMASK, &previousMask, nullptr);
      setsid();
      if (!outputLog.empty()) {
        if (relayDone[0] >= 0) close(relayDone[0]);
        RouteOutputThroughRelay(outputLog, relayDone[1]);
      }
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (relayDone[1] >= 0) close(relayDone[1]);
    if (child > 0) status = WaitForChild(child, childSignal, everySecond);
    if (relayDone[0] >= 0) {
      WaitForClose(relayDone[0]);
      close(relayDone[0]);
    }

    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGCHLD, &previousAction, nullptr);
    return status;
  }

  bool CaptureShell(const std::string& command, std::string* output, size_t limit, int* waitStatus) override {
    if (waitStatus != nullptr) *waitStatus = -1;
    output->clear();
    std::fflush(nullptr);
    FILE* stream = popen(command.c_str(), "r");
    if (stream == nullptr) return false;
    bool whole = ReadAll(stream, output, limit);
    int status = pclose(stream);  // closing the pipe ends a command that writes on
    if (waitStatus != nullptr) *waitStatus = status;
    return whole;
  }

  bool PathExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
  }

  bool IsRegularFile(const std::string& path) override { return StatKind(path, S_IFREG); }

  bool IsDirectory(const std::string& path) override { return StatKind(path, S_IFDIR); }

  bool ReadFile(const std::string& path, std::string* contents, size_t limit) override {
    // Non-blocking, so that opening a FIFO never waits for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
      close(fd);
      return false;
    }
    bool whole = ReadAll(file, contents, limit);
    std::fclose(file);
    return whole;
  }

  std::string MakePrivateFolder(const std::string& prefix) override {
    std::string pattern = prefix + "XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }

  std::vector<std::string> ListFolder(const std::string& path) override {
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
  }

  void RemoveTree(const std::string& path) override { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

  void* OpenLibrary(const std::string& path) override { return dlopen(path.c_str(), RTLD_LAZY); }

  void* FindSymbol(void* library, const char* name) override { return dlsym(library, name); }

  void CloseLibrary(void* library) override { dlclose(library); }
};

Platform* g_current = nullptr;

}  // namespace

Platform& RealPlatform() {
  static PosixPlatform real;
  return real;
}

Platform& CurrentPlatform() { return g_current != nullptr ? *g_current : RealPlatform(); }

ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(g_current) { g_current = &replacement; }

ScopedPlatform::~ScopedPlatform() { g_current = previous_; }

}  // namespace fchba
