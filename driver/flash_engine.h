// Running a vendor's flash engine: the one helper every vendor's Flash
// calls, and how the engine's wait status becomes an exit code.
#pragma once

#include <string>

#include "driver/component_log.h"

// What the line "Executing flash engine: ..." shows: the bare command, or
// the command with its redirections (the Emulex kit's line).
enum class LoggedCommand { kBare, kWithRedirections };

// Logs "Executing flash engine: " and the command, makes ./engineFile
// executable ("chmod 755", as the engine may have lost its mode bits in
// unpacking; skipped when engineFile is empty because the vendor prepared
// the engine itself; its status is not examined: the run's own status
// tells), runs the command through the shell with the engine's three output
// streams appended to the log's file, and logs "Flash Engine exit code: N".
// Returns N (EngineExitCode).
int RunFlashEngine(ComponentLog& log, const std::string& command, const std::string& engineFile,
                   LoggedCommand logged = LoggedCommand::kBare);

// What is appended to a flash command: the engine's streams 1, 2 and 3
// appended (">>") to the file at logPath, so that the lines logged before
// the flash survive it and the streams do not overwrite each other. A path
// with characters the shell would read is quoted.
std::string EngineLogRedirections(const std::string& logPath);

// The exit code of a command run through system(): its exit status; 128
// plus the signal number when the shell or the engine was ended by a signal
// (as a shell reports a killed child, so a killed flash never reads as a
// completed one); 255 when no shell could be started (wait status -1).
int EngineExitCode(int waitStatus);
