#include "platform/platform.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace fchba {
namespace {

void ReadAll(FILE* stream, std::string* sink) {
  sink->clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) sink->append(buffer, got);
}

class PosixPlatform final : public Platform {
 public:
  int RunShell(const std::string& command) override {
    std::fflush(nullptr);  // keep console order ahead of the child's output
    return std::system(command.c_str());
  }

  bool CaptureShell(const std::string& command, std::string* output) override {
    std::fflush(nullptr);
    FILE* stream = popen(command.c_str(), "r");
    if (stream == nullptr) return false;
    ReadAll(stream, output);
    pclose(stream);
    return true;
  }

  bool PathExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
  }

  bool ReadFile(const std::string& path, std::string* contents) override {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    ReadAll(file, contents);
    std::fclose(file);
    return true;
  }

  void* OpenLibrary(const std::string& path) override {
    return dlopen(path.c_str(), RTLD_LAZY);
  }

  void* FindSymbol(void* library, const char* name) override {
    return dlsym(library, name);
  }

  void CloseLibrary(void* library) override { dlclose(library); }
};

Platform* g_current = nullptr;

}  // namespace

Platform& RealPlatform() {
  static PosixPlatform real;
  return real;
}

Platform& CurrentPlatform() {
  return g_current != nullptr ? *g_current : RealPlatform();
}

ScopedPlatform::ScopedPlatform(Platform& replacement) : previous_(g_current) {
  g_current = &replacement;
}

ScopedPlatform::~ScopedPlatform() { g_current = previous_; }

}  // namespace fchba
