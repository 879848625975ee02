#include "vendors/engine_run.h"

#include "driver/flash_engine.h"
#include "platform/platform.h"

int RunFlashEngine(ComponentLog& log, const std::string& engineFile, const std::string& command) {
  fchba::Platform& platform = fchba::CurrentPlatform();
  log.Write("Executing flash engine: ").Write(command).Write("\n");
  // The engine may have lost its mode bits in unpacking; if chmod fails the
  // run's own status tells.
  platform.RunShell("chmod 755 ./" + engineFile);
  int exitCode = EngineExitCode(platform.RunShell(command + kEngineLogRedirections));
  log.Write("Flash Engine exit code: ").Write(exitCode).Write("\n");
  return exitCode;
}
