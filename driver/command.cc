/*
 * Runs a shell command through the current platform, returning its output or "ERROR".
 */
#include "driver/command.h"

#include "platform/platform.h"

std::string RunAndCapture(const std::string& command) {
  std::string output;
  if (!fchba::CurrentPlatform().CaptureShell(command, &output)) return "ERROR";
  return output;
}
