// The machine-wide flash lock: one flash at a time on a machine, for every
// vendor. It is an exclusive flock on a file beside the log, so it dies with
// its holders: a file left behind by a crash holds nothing back. The
// descriptor is inherited by the flash engine (it is not close-on-exec), so
// the lock stays held while the engine works, even when the run itself was
// killed meanwhile.
// The file is the run's own (root's) with mode 0600, so no other user can
// open it, let alone hold it; one that others could open (another owner, a
// wider mode) is replaced by a new file, locked first, then renamed over it
// by one run at a time (the one that created flash.lock.new). After
// locking, a run checks that the path still names the file it locked, and
// locks again if not: two runs that met an old file at once still exclude
// each other.
#pragma once

#include <string>

// The lock file for a log at `logPath`: flash.lock in the log's folder
// (/var/zrk/flash.lock for the real log).
std::string FlashLockPathFor(const std::string& logPath);

class FlashLock {
 public:
  enum class Outcome {
    kHeld,         // this run holds the lock now
    kBusy,         // another run (or its engine) holds it
    kUnavailable,  // the lock file can neither be opened nor created
  };

  FlashLock() = default;
  // Gives up this run's hold; an engine that inherited it keeps it until it
  // ends.
  ~FlashLock();
  FlashLock(const FlashLock&) = delete;
  FlashLock& operator=(const FlashLock&) = delete;

  // Tries once, without waiting.
  Outcome Acquire(const std::string& path);

 private:
  int fd_ = -1;
};
