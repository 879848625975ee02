#include "driver/component_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_replace.h"
#include "platform/platform.h"

ComponentLog::ComponentLog() : path(kDefaultPath) {
  fchba::CurrentPlatform().RunShell("mkdir -p /var/zrk");
  // touch would follow a link (and create what a dangling one names).
  fchba::CurrentPlatform().RunShell(kPrepareLogCommand);
}

ComponentLog::ComponentLog(std::string logPath) : path(std::move(logPath)) {}

ComponentLog& ComponentLog::Write(const std::string& text) {
  // The file first: whatever becomes of the console, the line is kept.
  lastAppendFailed_ = !Append(text);
  if (!quiet) Show(text);
  if (lastAppendFailed_) ReportFailure();
  return *this;
}

ComponentLog& ComponentLog::WriteToFileOnly(const std::string& text) {
  lastAppendFailed_ = !Append(text);
  if (lastAppendFailed_) ReportFailure();
  return *this;
}

bool ComponentLog::Append(const std::string& text) const {
  // Never blocks: a FIFO or a device at the path counts as no log.
  FILE* file = fchba::OpenRegularFileForAppend(path);
  if (file == nullptr) return false;
  // A full disk may fail the write, or only the flush that closing does.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool ComponentLog::Sync() {
  // Read-only and non-blocking: whatever sits at the path, nothing waits.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  bool synced = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  // The folder too, so that a log created by this run keeps its name.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  synced = synced && fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!synced) ReportFailure();
  return synced;
}

void ComponentLog::Show(const std::string& text) const {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed at once: an operator watching through a pipe must see each
  // line (such as the flash warning) before a long step begins. A console
  // that went away is no concern of the run: its error is dropped.
  if (std::fflush(stdout) != 0) std::clearerr(stdout);
}

void ComponentLog::ReportFailure() const {
  std::fputs("ERROR : Unable to write to log file\n", stdout);
  if (std::fflush(stdout) != 0) std::clearerr(stdout);
}

ComponentLog& ComponentLog::Write(int number) { return Write(std::to_string(number)); }
