#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fchba {
namespace {

// Reads to the end, or until more than `limit` bytes came (false).
bool ReadAll(FILE* stream, std::string* sink, size_t limit) {
  sink->clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    if (got > limit - sink->size()) {
      sink->clear();
      return false;
    }
    sink->append(buffer, got);
  }
  return true;
}

bool StatKind(const std::string& path, mode_t kind) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);  // files, links and (emptied, depth first) folders alike
  return 0;
}

class PosixPlatform final : public Platform {
 public:
  int RunShell(const std::string& command) override {
    std::fflush(nullptr);  // keep console order ahead of the child's output
    return std::system(command.c_str());
  }

  bool CaptureShell(const std::string& command, std::string* output, size_t limit, int* waitStatus) override {
    if (waitStatus != nullptr) *waitStatus = -1;
    output->clear();
    std::fflush(nullptr);
    FILE* stream = popen(command.c_str(), "r");
    if (stream == nullptr) return false;
    bool whole = ReadAll(stream, output, limit);
    int status = pclose(stream);  // closing the pipe ends a command that writes on
    if (waitStatus != nullptr) *waitStatus = status;
    return whole;
  }

  bool PathExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
  }

  bool IsRegularFile(const std::string& path) override { return StatKind(path, S_IFREG); }

  bool IsDirectory(const std::string& path) override { return StatKind(path, S_IFDIR); }

  bool ReadFile(const std::string& path, std::string* contents, size_t limit) override {
    // Non-blocking, so that opening a FIFO never waits for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
      close(fd);
      return false;
    }
    bool whole = ReadAll(file, contents, limit);
    std::fclose(file);
    return whole;
  }

  std::string MakePrivateFolder(const std::string& prefix) override {
    std::string pattern = prefix + "XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }

  std::vector<std::string> ListFolder(const std::string& path) override {
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
  }

  void RemoveTree(const std::string& path) override {
    nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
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
