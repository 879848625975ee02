#include "driver/flash_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The lowest descriptor the lock may use: a shell redirection in the
// engine's command ("3>> ...") may reuse any of 0 to 9, and would drop the
// engine's hold if the lock sat there.
constexpr int kFirstSafeDescriptor = 10;

// A lock file that holds: a regular file of this run's owner that no one
// else may open. A lock file others can open (an earlier version made it
// 0644) can be held by anyone to stop every flash.
constexpr mode_t kLockMode = 0600;
// Replacing a file others could open, and relocking when the file changed
// under a run, converge after a few rounds; more means something keeps
// changing the folder.
constexpr int kAttempts = 8;

int OpenLockFile(const std::string& path) {
  // O_NONBLOCK: whatever sits at the path (a FIFO) cannot block the run;
  // O_NOFOLLOW: a link is never followed to create or lock another file.
  const int flags = O_NOFOLLOW | O_NONBLOCK;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | flags, kLockMode);
  // A read-only file system or file still holds a lock that was left there.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EISDIR)) fd = open(path.c_str(), O_RDONLY | flags);
  return fd;
}

bool OthersCanOpen(const struct stat& file) {
  return S_ISREG(file.st_mode) && (file.st_uid != geteuid() || (file.st_mode & 077) != 0);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Puts a fresh file of mode 0600 in place of `opened` (a new file renamed
// over the path: nothing at the path is followed or changed), unless the
// path names another file by now (another run replaced it first). A hold
// someone took on the old file holds nothing back any more.
void Replace(const std::string& path, const struct stat& opened) {
  std::string fresh = path + ".new.XXXXXX";
  const int fd = mkstemp(fresh.data());  // mode 0600, never an existing file
  if (fd < 0) return;
  const bool written = fchmod(fd, kLockMode) == 0 && fsync(fd) == 0;
  close(fd);
  struct stat now;
  if (!written || lstat(path.c_str(), &now) != 0 || !SameFile(now, opened) || rename(fresh.c_str(), path.c_str()) != 0) {
    unlink(fresh.c_str());
  }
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
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int opened = OpenLockFile(path);
    if (opened < 0) return Outcome::kUnavailable;
    int fd = fcntl(opened, F_DUPFD, kFirstSafeDescriptor);
    close(opened);
    if (fd < 0) return Outcome::kUnavailable;
    struct stat locked;
    if (fstat(fd, &locked) != 0) {
      close(fd);
      return Outcome::kUnavailable;
    }
    // The last round takes what it has: a file that cannot be replaced (a
    // read-only file system) still serves runs of root.
    if (OthersCanOpen(locked) && attempt + 1 < kAttempts) {
      close(fd);
      Replace(path, locked);
      continue;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      const bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? Outcome::kBusy : Outcome::kUnavailable;
    }
    // Another run may have put a new file in place between the open and
    // the lock: a lock on a file the path no longer names excludes no one.
    struct stat named;
    if (lstat(path.c_str(), &named) == 0 && SameFile(named, locked)) {
      fd_ = fd;
      return Outcome::kHeld;
    }
    close(fd);
  }
  return Outcome::kUnavailable;
}
