// Shell commands whose output matters.
#pragma once

#include <string>

// Runs the command through the shell and returns everything it wrote to
// standard output (NUL bytes included), or "ERROR" when it could not be
// started. The exit status is not examined; standard error is the
// program's own.
std::string RunAndCapture(const std::string& command);
