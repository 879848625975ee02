#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace fchba {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file

// The folder of the path ("." when it names none) and its last part.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a temporary file beside the target that no other process has;
// its descriptor, or -1.
int CreateTemporary(const std::string& folder, const std::string& name, std::string* temporary) {
  static uint64_t counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t salt = (static_cast<uint64_t>(now.tv_nsec) ^ (++counter << 32)) % 1000000007u;
    *temporary = folder + "/." + name + "." + std::to_string(getpid()) + "-" + std::to_string(salt) + ".tmp";
    int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes the rename itself durable; failure here loses nothing written.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::function<bool(FILE*)>& write) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  if (name.empty() || name == "." || name == "..") return false;
  struct stat existing;
  if (lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
    return false;
  }
  std::string temporary;
  int fd = CreateTemporary(folder, name, &temporary);
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  bool written = write(file) && std::fflush(file) == 0 && std::ferror(file) == 0 && fsync(fd) == 0;
  written = std::fclose(file) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

FILE* OpenRegularFileForAppend(const std::string& path) {
  // Root appends here: a link at the path is never followed.
  int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return nullptr;
  struct stat info;
  FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "ab") : nullptr;
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace fchba
