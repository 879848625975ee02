// The relay between a flash engine and the log: the engine's output
// streams go into one pipe that a small process drains into the log, so
// that the engine's writes never fail because the log's file system is
// full, and its output is never lost, whatever becomes of the run.
#pragma once

#include <string>

namespace fchba {

// Called in the engine's process, after it has started its own session and
// before it runs the engine: points descriptors 1, 2 and 3 at one pipe (so
// that their order is kept as appends to one file keep it) and forks the
// relay, which drains the pipe: appended to the file at logPath (opened
// without following a link) while the file can be written, from then on
// to standard output. The relay is in the engine's session, ignores the
// signals that stop a run, and ends when the pipe is closed by everything
// that holds it; so it outlives the run and the engine. Once the engine
// (this process) has ended and everything it wrote has been passed on, the
// relay closes `doneFd` (this process closes its own copy), so that the
// run can log what follows in order; from then on, what the engine's own
// helpers still write goes to the log alone, and the console is let go. When no pipe or relay can be had, the
// streams are appended to the file directly instead, as they were before.
void RouteOutputThroughRelay(const std::string& logPath, int doneFd);

}  // namespace fchba
