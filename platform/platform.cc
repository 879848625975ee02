#include "platform/platform.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace fchba {
namespace {

void ReadAll(FILE* stream, std::string* sink) {
  sink->clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) sink->append(buffer, got);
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

class PosixPlatform final : public Platform {
 public:
  int RunShell(const std::string& command) override {
    std::fflush(nullptr);  // keep console order ahead of the child's output
    return std::system(command.c_str());
  }

  int RunInOwnSession(const std::string& command, const std::function<void(int)>& everySecond) override {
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

    int status = -1;
    const pid_t child = fork();
    if (child == 0) {
      sigprocmask(SIG_SETMASK, &previousMask, nullptr);
      setsid();
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (child > 0) status = WaitForChild(child, childSignal, everySecond);

    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGCHLD, &previousAction, nullptr);
    return status;
  }

  bool CaptureShell(const std::string& command, std::string* output) override {
    std::fflush(nullptr);
    FILE* stream = popen(command.c_str(), "r");
    if (stream == nullptr) return false;
    ReadAll(stream, output);
    pclose(stream);
    return true;
  }

  bool PathExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
  }

  bool ReadFile(const std::string& path, std::string* contents) override {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    ReadAll(file, contents);
    std::fclose(file);
    return true;
  }

  void* OpenLibrary(const std::string& path) override {
    return dlopen(path.c_str(), RTLD_LAZY);
  }

  void* FindSymbol(void* library, const char* name) override {
    return dlsym(library, name);
  }

  void CloseLibrary(void* library) override { dlclose(library); }
};

Platform* g_current = nullptr;

}  // namespace

Platform& RealPlatform() {
  static PosixPlatform real;
  return real;
}

Platform& CurrentPlatform() {
  return g_current != nullptr ? *g_current : RealPlatform();
}

ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(g_current) {
  g_current = &replacement;
}

ScopedPlatform::~ScopedPlatform() { g_current = previous_; }

}  // namespace fchba
