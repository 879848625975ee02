#include "driver/flash_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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
constexpr int kAttempts = 20;
// A replacement file older than this was left by a run killed while
// replacing (replacing takes microseconds).
constexpr time_t kStaleReplacementSeconds = 60;

int OpenLockFile(const std::string& path) {
  // O_NONBLOCK: whatever sits at the path (a FIFO) cannot block the run;
  // O_NOFOLLOW: a link is never followed to create or lock another file.
  const int flags = O_NOFOLLOW | O_NONBLOCK;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | flags, kLockMode);
  // A read-only file system or file still holds a lock that was left there.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EISDIR)) fd = open(path.c_str(), O_RDONLY | flags);
  return fd;
}

// A descriptor at or above kFirstSafeDescriptor in place of `fd`.
int MoveToSafeDescriptor(int fd) {
  if (fd < 0) return -1;
  const int safe = fcntl(fd, F_DUPFD, kFirstSafeDescriptor);
  close(fd);
  return safe;
}

bool OthersCanOpen(const struct stat& file) {
  return S_ISREG(file.st_mode) && (file.st_uid != geteuid() || (file.st_mode & 077) != 0);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the path names the file open at `fd`.
bool PathNames(const std::string& path, int fd) {
  struct stat named, open;
  return lstat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && SameFile(named, open);
}

void PauseBriefly() {
  const timespec pause = {0, 5 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// Puts a fresh file of mode 0600 in place of `old` (a file others could
// open) and returns it locked, or -1. Only one run replaces at a time: the
// one that created PATH.new (O_EXCL); it renames its file over the path
// only while the path still names `old`, so a file another run locked and
// checked is never replaced. Nothing at the path is followed or changed,
// and a hold someone took on the old file holds nothing back any more.
int ReplaceLocked(const std::string& path, const struct stat& old) {
  const std::string fresh = path + ".new";
  int fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kLockMode);
  if (fd < 0) {
    // Another run is replacing, or one was killed doing so long ago.
    struct stat left;
    if (errno == EEXIST && lstat(fresh.c_str(), &left) == 0 &&
        left.st_mtime + kStaleReplacementSeconds < std::time(nullptr)) {
      unlink(fresh.c_str());
    } else {
      PauseBriefly();
    }
    return -1;
  }
  fd = MoveToSafeDescriptor(fd);
  struct stat now;
  if (fd < 0 || fchmod(fd, kLockMode) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || lstat(path.c_str(), &now) != 0 ||
      !SameFile(now, old) || rename(fresh.c_str(), path.c_str()) != 0) {
    unlink(fresh.c_str());
    if (fd >= 0) close(fd);
    return -1;
  }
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
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = MoveToSafeDescriptor(OpenLockFile(path));
    if (fd < 0) return Outcome::kUnavailable;
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
      close(fd);
      return Outcome::kUnavailable;
    }
    // The last round takes what it has: a file that cannot be replaced (a
    // read-only file system) still serves runs of root.
    if (OthersCanOpen(opened) && attempt + 1 < kAttempts) {
      close(fd);
      const int replaced = ReplaceLocked(path, opened);
      if (replaced >= 0 && PathNames(path, replaced)) {
        fd_ = replaced;
        return Outcome::kHeld;
      }
      if (replaced >= 0) close(replaced);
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
    if (PathNames(path, fd)) {
      fd_ = fd;
      return Outcome::kHeld;
    }
    close(fd);
  }
  return Outcome::kUnavailable;
}
