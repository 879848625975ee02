// The narrow seam between the program and the operating system: shell
// commands (a flash engine's in a session of its own), file tests, bounded
// whole-file reads, private folders and dynamic loading. The executables use
// the real implementation; unit tests install a fake.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fchba {

class Platform {
 public:
  virtual ~Platform() = default;

  // Runs the command through the shell (system()) and returns the raw wait
  // status, -1 when no shell could be started.
  virtual int RunShell(const std::string& command) = 0;

  // Runs the command through /bin/sh -c in a session of its own, so that
  // signals sent to the caller's process group (a terminal that closes, an
  // interrupt key, a stop request) never reach it, and waits for it to end.
  // With an outputLog, the command's streams 1, 2 and 3 go to that file
  // through a relay (RouteOutputThroughRelay): a full disk never fails the
  // command's writes, and nothing it wrote is lost; the call returns once
  // the relay has passed on what the command wrote. Without one, it keeps
  // the caller's streams. While it works, everySecond (when given) is
  // called about once a second with the whole seconds elapsed. Returns the
  // raw wait status, -1 when it could not be started.
  virtual int RunInOwnSession(const std::string& command, const std::string& outputLog,
                              const std::function<void(int)>& everySecond) = 0;

  // Runs the command through the shell (popen, read mode) and stores every
  // byte it writes to standard output, NUL bytes included. False when the
  // command could not be started, or wrote more than `limit` bytes (then
  // `output` is empty and the command's output is closed, which ends it).
  // `waitStatus`, when given, receives the wait status (-1 when unknown).
  virtual bool CaptureShell(const std::string& command, std::string* output, size_t limit, int* waitStatus) = 0;

  // True when stat() succeeds on the path.
  virtual bool PathExists(const std::string& path) = 0;
  // The kind of what the path names, following links.
  virtual bool IsRegularFile(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;

  // Reads the whole file. False when it cannot be opened, is not a regular
  // file or holds more than `limit` bytes. Never blocks on a FIFO.
  virtual bool ReadFile(const std::string& path, std::string* contents, size_t limit) = 0;

  // Creates a new folder only this process uses: `prefix` followed by six
  // random characters (mkdtemp), mode 0700. Its path, or empty on failure.
  virtual std::string MakePrivateFolder(const std::string& prefix) = 0;
  // The names in the folder, without "." and "..", sorted; empty when it
  // cannot be read.
  virtual std::vector<std::string> ListFolder(const std::string& path) = 0;
  // Removes the path and, for a folder, everything below it, without
  // following links.
  virtual void RemoveTree(const std::string& path) = 0;

  // dlopen() with lazy binding, dlsym() and dlclose().
  virtual void* OpenLibrary(const std::string& path) = 0;
  virtual void* FindSymbol(void* library, const char* name) = 0;
  virtual void CloseLibrary(void* library) = 0;
};

// The platform in force: the real one unless a test installed another.
Platform& CurrentPlatform();

// The real operating system.
Platform& RealPlatform();

// Installs `replacement` for the lifetime of the object (tests only).
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& replacement);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace fchba
