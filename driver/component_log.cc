#include "driver/component_log.h"

#include <cstdio>
#include <memory>

#include "platform/platform.h"

ComponentLog::ComponentLog() : path(kDefaultPath) {
  fchba::CurrentPlatform().RunShell("mkdir -p /var/zrk");
  fchba::CurrentPlatform().RunShell("touch /var/zrk/Component.log");
}

ComponentLog::ComponentLog(std::string logPath) : path(std::move(logPath)) {}

ComponentLog& ComponentLog::Write(const std::string& text) {
  if (!quiet) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once: an operator watching through a pipe must see each
    // line (such as the flash warning) before a long step begins.
    std::fflush(stdout);
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "ab"), &std::fclose);
  if (file == nullptr) {
    std::fputs("ERROR : Unable to write to log file\n", stdout);
    std::fflush(stdout);
    return *this;
  }
  std::fwrite(text.data(), 1, text.size(), file.get());
  return *this;
}

ComponentLog& ComponentLog::Write(int number) { return Write(std::to_string(number)); }
