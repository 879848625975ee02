// Running a vendor's flash engine that lies in the working folder.
#pragma once

#include <string>

#include "driver/component_log.h"

// Logs "Executing flash engine: " and the command, makes ./engineFile
// executable ("chmod 755"), runs the command with the engine's three output
// streams appended to the log file, and logs and returns the engine's exit
// code (128 + signal number when it was killed, 255 when no shell could be
// started).
int RunFlashEngine(ComponentLog& log, const std::string& engineFile, const std::string& command);
