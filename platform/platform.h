// The narrow seam between the program and the operating system: shell
// commands, existence tests, whole-file reads and dynamic loading. The
// executables use the real implementation; unit tests install a fake.
#pragma once

#include <string>

namespace fchba {

class Platform {
 public:
  virtual ~Platform() = default;

  // Runs the command through the shell (system()) and returns the raw wait
  // status, -1 when no shell could be started.
  virtual int RunShell(const std::string& command) = 0;

  // Runs the command through the shell (popen, read mode) and stores every
  // byte it writes to standard output, NUL bytes included. False when the
  // command could not be started.
  virtual bool CaptureShell(const std::string& command, std::string* output) = 0;

  // True when stat() succeeds on the path.
  virtual bool PathExists(const std::string& path) = 0;

  // Reads the whole file. False when it cannot be opened.
  virtual bool ReadFile(const std::string& path, std::string* contents) = 0;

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
