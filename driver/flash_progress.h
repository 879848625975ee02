// The progress line a watching operator sees on a terminal while the flash
// engine works: "Flashing: 0:42 of about 3:00", rewritten in place about
// once a second on standard error and blanked when the engine ends. It never
// reaches standard output or the log.
#pragma once

#include <string>

#include "driver/discovery_report.h"

// What the catalogue expects the flash to take, in seconds: the largest
// `duration` among the items being flashed (those due for an upgrade, or
// every item when forced). Durations that are not whole numbers of seconds
// are passed over; -1 when no item has one.
int ExpectedFlashSeconds(const DiscoveryReport& report, bool force);

// "Flashing: M:SS of about M:SS", or "Flashing: M:SS" when nothing is
// expected (a negative expectedSeconds).
std::string ProgressText(int elapsedSeconds, int expectedSeconds);

// Writes the line to a descriptor (a terminal); failed writes are ignored.
class ProgressLine {
 public:
  ProgressLine(int fd, int expectedSeconds) : fd_(fd), expected_(expectedSeconds) {}
  void Show(int elapsedSeconds);
  // Blanks what was shown and puts the cursor back at the line's start.
  void Clear();

 private:
  void Put(const std::string& text) const;

  int fd_;
  int expected_;
  size_t shown_ = 0;  // the longest text shown
};
