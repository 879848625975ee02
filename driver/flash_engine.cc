// Running a vendor's flash engine (see flash_engine.h).
#include "driver/flash_engine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "driver/flash_progress.h"
#include "platform/platform.h"

namespace {

bool IsPlainShellWord(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char ch : text) {
    bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '/' ||
                 ch == '.' || ch == '_' || ch == '-' || ch == '+' || ch == ',' || ch == ':' || ch == '@' || ch == '%' ||
                 ch == '=';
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

int RunFlashEngine(ComponentLog& log, const std::string& command, const std::string& engineFile, int expectedSeconds,
                   LoggedCommand logged, std::optional<EngineRun>* ran) {
  fchba::Platform& platform = fchba::CurrentPlatform();
  // With a log the run cannot write, the engine's output goes where the
  // run's own goes, and the line shows the command as it runs.
  const bool toLog = !log.LastAppendFailed();
  // The line shows the redirections the engine's output has always had;
  // a relay does their work (the platform's RunInOwnSession).
  const std::string shown = toLog ? command + EngineLogRedirections(log.path) : command;
  log.Write("Executing flash engine: ").Write(logged == LoggedCommand::kWithRedirections ? shown : command).Write("\n");
  log.Sync();
  if (!engineFile.empty()) platform.RunShell("chmod 755 ./" + engineFile);

  // Not over the engine's own output on the console.
  ProgressLine progress(STDERR_FILENO, expectedSeconds);
  std::function<void(int)> everySecond;
  if (toLog && isatty(STDERR_FILENO)) {
    progress.Show(0);
    everySecond = [&progress](int seconds) { progress.Show(seconds); };
  }
  const int exitCode = EngineExitCode(platform.RunInOwnSession(command, toLog ? log.path : "", everySecond));
  progress.Clear();
  log.Write("Flash Engine exit code: ").Write(exitCode).Write("\n");
  if (ran != nullptr) *ran = EngineRun{command, exitCode};
  return exitCode;
}

int EngineExitCode(int waitStatus) {
  if (waitStatus == -1) return 255;
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return (waitStatus & 0xff00) >> 8;
}
