#include "platform/adopted_processes.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef PR_SET_CHILD_SUBREAPER
#define PR_SET_CHILD_SUBREAPER 36
#define PR_GET_CHILD_SUBREAPER 37
#endif

namespace fchba {
namespace {

struct ProcessStat {
  pid_t parent = 0;
  unsigned long long startTicks = 0;
};

// Reads the parent and start time from /proc/PID/stat; false when the
// process is gone. The name in parentheses may hold anything, so the
// fields are counted from its last ")".
bool ReadStat(pid_t pid, ProcessStat* stat) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return false;
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  // Field 3 (state) comes first; the parent is field 4, the start time 22.
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 4) stat->parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
    if (number == 22) {
      stat->startTicks = std::strtoull(field.c_str(), nullptr, 10);
      return true;
    }
  }
  return false;
}

// The children of this process that started at startedSince or later.
std::vector<pid_t> AdoptedChildren(unsigned long long startedSince) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    ProcessStat stat;
    if (ReadStat(static_cast<pid_t>(pid), &stat) && stat.parent == self && stat.startTicks >= startedSince) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(proc);
  return children;
}

}  // namespace

Adoption::Adoption() {
  prctl(PR_GET_CHILD_SUBREAPER, &previousSubreaper_, 0, 0, 0);
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);  // fails harmlessly on kernels without it
  struct sigaction childDefault = {};
  childDefault.sa_handler = SIG_DFL;
  sigemptyset(&childDefault.sa_mask);
  sigaction(SIGCHLD, &childDefault, &previousChildAction_);
}

Adoption::~Adoption() {
  sigaction(SIGCHLD, &previousChildAction_, nullptr);
  prctl(PR_SET_CHILD_SUBREAPER, previousSubreaper_ != 0 ? 1 : 0, 0, 0, 0);
}

unsigned long long ProcessStartTicks(pid_t pid) {
  ProcessStat stat;
  return ReadStat(pid, &stat) ? stat.startTicks : 0;
}

void EndAdoptedChildren(unsigned long long startedSince) {
  // A helper that forks faster than it is killed could go on for ever;
  // each round ends one generation.
  for (int round = 0; round < 64; ++round) {
    const std::vector<pid_t> children = AdoptedChildren(startedSince);
    if (children.empty()) return;
    for (pid_t child : children) kill(child, SIGKILL);
    for (pid_t child : children) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace fchba
