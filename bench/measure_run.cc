// Runs a program and reports, on one line of standard error:
//
//   wall_us=.. self_cpu_us=.. children_cpu_us=.. self_max_rss_kib=.. exit=..
//
// self_* is the program's own process alone; children_cpu_us is what the
// processes it started and waited for (shells, pipelines, engines) spent.
// The program is traced only to stop it at its exit, when its memory
// figures can still be read from /proc, and CPU times come from wait4
// (the process and its reaped children together) minus the process's own
// time, which /proc/<pid>/schedstat gives in nanoseconds.
//
//   measure_run PROGRAM [ARGS...]
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long long Micros(const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; }

// Peak resident set of pid in KiB, while it still has its memory.
long long PeakRssKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

// CPU time pid itself has run so far, in microseconds.
long long OwnCpuMicros(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  long long nanos = -1;
  if (!(schedstat >> nanos)) return -1;
  return nanos / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure_run PROGRAM [ARGS...]\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }

  long long selfCpu = -1, peakRss = -1;
  int status = 0;
  rusage usage = {};
  bool optionsSet = false;
  for (;;) {
    if (wait4(pid, &status, 0, &usage) < 0) {
      if (errno == EINTR) continue;
      std::perror("wait4");
      return 2;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int signal = WSTOPSIG(status);
    int forward = 0;
    if (!optionsSet && signal == SIGTRAP) {  // stopped after exec
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
      optionsSet = true;
    } else if (signal == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
      peakRss = PeakRssKib(pid);
      selfCpu = OwnCpuMicros(pid);
    } else {
      forward = signal;  // a signal for the program: pass it on
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(forward)));
  }
  auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  long long total = Micros(usage.ru_utime) + Micros(usage.ru_stime);
  int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "wall_us=%lld self_cpu_us=%lld children_cpu_us=%lld self_max_rss_kib=%lld exit=%d\n",
               static_cast<long long>(wall.count()), selfCpu, selfCpu < 0 ? -1 : total - selfCpu, peakRss, exitCode);
  return 0;
}
