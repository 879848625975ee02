#include "driver/command.h"

#include "platform/platform.h"

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunAndCapture(const std::string& command) {
  std::string output;
  if (!fchba::CurrentPlatform().CaptureShell(command, &output, kCaptureLimit, nullptr)) return "ERROR";
  return output;
}
