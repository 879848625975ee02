// Running a vendor's flash engine (see flash_engine.h).
#include "driver/flash_engine.h"

#include <sys/wait.h>

#include "platform/platform.h"

namespace {

bool IsPlainShellWord(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char ch : text) {
    bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                 ch == '/' || ch == '.' || ch == '_' || ch == '-' || ch == '+' || ch == ',' || ch == ':' ||
                 ch == '@' || ch == '%' || ch == '=';
    if (!plain) return false;
  }
  return true;
}

// The path as one shell word: as it is when nothing in it is special to
// the shell, otherwise in single quotes (a quote inside written as '\'').
std::string ShellWord(const std::string& text) {
  if (IsPlainShellWord(text)) return text;
  std::string word = "'";
  for (char ch : text) word += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return word + "'";
}

}  // namespace

std::string EngineLogRedirections(const std::string& logPath) {
  const std::string target = ShellWord(logPath);
  return " 1>> " + target + " 2>> " + target + " 3>> " + target;
}

int RunFlashEngine(ComponentLog& log, const std::string& command, const std::string& engineFile,
                   LoggedCommand logged) {
  fchba::Platform& platform = fchba::CurrentPlatform();
  const std::string redirected = command + EngineLogRedirections(log.path);
  log.Write("Executing flash engine: ").Write(logged == LoggedCommand::kWithRedirections ? redirected : command).Write("\n");
  if (!engineFile.empty()) platform.RunShell("chmod 755 ./" + engineFile);
  const int exitCode = EngineExitCode(platform.RunShell(redirected));
  log.Write("Flash Engine exit code: ").Write(exitCode).Write("\n");
  return exitCode;
}

int EngineExitCode(int waitStatus) {
  if (waitStatus == -1) return 255;
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return (waitStatus & 0xff00) >> 8;
}
