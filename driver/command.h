// Shell commands whose output matters.
#pragma once

#include <string>

#include <cstddef>

// The most a captured command may write: far above any real output of the
// commands captured this way (a release file, a sysfs file), low enough
// that a file linked to /dev/zero cannot exhaust the memory.
inline constexpr size_t kCaptureLimit = 1u << 20;

// Runs the command through the shell and returns everything it wrote to
// standard output (NUL bytes included), or "ERROR" when it could not be
// started or wrote more than kCaptureLimit bytes. The exit status is not
// examined; standard error is the program's own.
std::string RunAndCapture(const std::string& command);

// The text as one word for the shell, whatever bytes it holds: in single
// quotes, each single quote written as '\''.
std::string ShellQuoted(const std::string& text);
