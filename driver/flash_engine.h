// Running a vendor's flash engine: the one helper every vendor's Flash
// calls, and how the engine's wait status becomes an exit code.
#pragma once

#include <string>

#include "driver/component_log.h"
#include "driver/run_record.h"

// What the line "Executing flash engine: ..." shows: the bare command, or
// the command with its redirections (the Emulex kit's line).
enum class LoggedCommand { kBare, kWithRedirections };

// Logs "Executing flash engine: " and the command, and puts the log up to
// that line on disk (fsync), so that after a power cut the log shows that a
// flash began. Makes ./engineFile executable ("chmod 755", as the engine may
// have lost its mode bits in unpacking; skipped when engineFile is empty
// because the vendor prepared the engine itself; its status is not
// examined: the run's own status tells). Runs the command through the shell
// in a session of its own, so that signals sent to the run's process group
// never reach it, with the engine's three output streams appended to the
// log's file through a relay (so that a full disk never fails the engine's
// writes: what does not fit goes to the console, and the engine runs to
// its end); when the log's last write failed, the engine's output goes to
// the run's own standard output and error instead, and the logged command
// is the one that runs. While the
// engine works and standard error is a terminal (and not the engine's),
// the progress line shows the time elapsed against expectedSeconds
// (ExpectedFlashSeconds). Logs "Flash Engine exit code: N" and returns N
// (EngineExitCode). When `ran` is given, it is told the command and that
// exit code, for the run record.
int RunFlashEngine(ComponentLog& log, const std::string& command, const std::string& engineFile, int expectedSeconds,
                   LoggedCommand logged = LoggedCommand::kBare, std::optional<EngineRun>* ran = nullptr);

// The redirections a flash command's line shows (the Emulex kit's line):
// the engine's streams 1, 2 and 3 appended (">>") to the file at logPath,
// which is where the relay puts them. A path with characters the shell
// would read is quoted.
std::string EngineLogRedirections(const std::string& logPath);

// The exit code of a command run through the shell: its exit status; 128
// plus the signal number when the shell or the engine was ended by a signal
// (as a shell reports a killed child, so a killed flash never reads as a
// completed one); 255 when no shell could be started (wait status -1).
int EngineExitCode(int waitStatus);
