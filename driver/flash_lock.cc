#include "driver/flash_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The lowest descriptor the lock may use: a shell redirection in the
// engine's command ("3>> ...") may reuse any of 0 to 9, and would drop the
// engine's hold if the lock sat there.
constexpr int kFirstSafeDescriptor = 10;

int OpenLockFile(const std::string& path) {
  // O_NONBLOCK: whatever sits at the path (a FIFO) cannot block the run;
  // O_NOFOLLOW: a link is never followed to create or lock another file.
  const int flags = O_NOFOLLOW | O_NONBLOCK;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
  // A read-only file system or file still holds a lock that was left there.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EISDIR)) fd = open(path.c_str(), O_RDONLY | flags);
  return fd;
}

}  // namespace

std::string FlashLockPathFor(const std::string& logPath) {
  size_t slash = logPath.rfind('/');
  return (slash == std::string::npos ? std::string() : logPath.substr(0, slash + 1)) + "flash.lock";
}

FlashLock::~FlashLock() {
  if (fd_ >= 0) close(fd_);
}

FlashLock::Outcome FlashLock::Acquire(const std::string& path) {
  int opened = OpenLockFile(path);
  if (opened < 0) return Outcome::kUnavailable;
  int fd = fcntl(opened, F_DUPFD, kFirstSafeDescriptor);
  close(opened);
  if (fd < 0) return Outcome::kUnavailable;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? Outcome::kBusy : Outcome::kUnavailable;
  }
  fd_ = fd;
  return Outcome::kHeld;
}
