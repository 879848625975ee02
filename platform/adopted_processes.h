// Processes a piece of work leaves behind: helpers that a vendor library
// forks (a daemon, a watcher), some of them in sessions of their own, so
// that killing the work's process group misses them. While an Adoption is
// in force, such orphans become children of this process (a child
// subreaper, where the kernel has it), so that they can be found and ended.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace fchba {

// Makes this process the subreaper of its descendants and keeps SIGCHLD at
// its default (a caller may have started the run with it ignored, which
// would reap children behind the waits' back) until destruction, which
// restores both.
class Adoption {
 public:
  Adoption();
  ~Adoption();
  Adoption(const Adoption&) = delete;
  Adoption& operator=(const Adoption&) = delete;

 private:
  int previousSubreaper_ = 0;
  struct sigaction previousChildAction_ = {};
};

// When the process started, in clock ticks since boot; 0 when unknown.
unsigned long long ProcessStartTicks(pid_t pid);

// Kills (SIGKILL) and reaps every child of this process that started no
// earlier than `startedSince` (clock ticks since boot), over and over, as
// killing a helper hands its own children over to this process, until none
// is left (at most a bounded number of rounds).
void EndAdoptedChildren(unsigned long long startedSince);

}  // namespace fchba
