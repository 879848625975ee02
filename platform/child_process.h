// Runs a piece of work in a child process that may crash, end the process
// or never return without taking the program with it: the child hands its
// results back through a pipe, and the parent waits a bounded time.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace fchba {

struct ChildOutcome {
  // The child ended with status 0: `work` returned (or itself ended the
  // process with 0; callers that must tell these apart have `work` say
  // that it is done through the pipe).
  bool finished = false;
  bool timedOut = false;  // still running at the limit: killed
};

// Forks; the child runs `work` with the write end of a pipe and ends with
// status 0 when it returns. Every byte the child writes to the pipe is
// passed to `receive` as it arrives. The parent waits until the child has
// ended and all it wrote has been read, at most `limit`, whatever else
// still holds the pipe open (a helper process the work started). A child
// still running then, or one whose bytes `receive` refuses (returns false),
// is killed. Afterwards nothing the work started is left: the child's
// process group is killed (it runs in one of its own, so that shells and
// helpers it started die with it), and so is every process that was left
// to this one meanwhile (Adoption: helpers in sessions of their own). The
// child also dies when the parent does.
ChildOutcome RunInChild(const std::function<void(int pipe)>& work,
                        const std::function<bool(std::string_view bytes)>& receive, std::chrono::milliseconds limit);

// Writes all of `bytes` to `fd`, retrying after interruptions; false when
// the pipe is gone.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace fchba
