/*
 * Derives an expected flash time from the catalogue and draws the progress line: Show rewrites it
 * after a carriage return and remembers the widest text, so Clear can blank all of it.
 */
#include "driver/flash_progress.h"

#include <unistd.h>

#include <algorithm>

namespace {

// A duration text of digits only; -1 otherwise, or when it is absurdly long.
int Seconds(const std::wstring& duration) {
  // Nine digits at most keeps the value below 1,000,000,000, inside an int, so the loop below
  // cannot overflow.
  if (duration.empty() || duration.size() > 9) return -1;
  int seconds = 0;
  for (wchar_t c : duration) {
    if (c < L'0' || c > L'9') return -1;
    seconds = seconds * 10 + (c - L'0');
  }
  return seconds;
}

std::string Clock(int seconds) {
  std::string secondsPart = std::to_string(seconds % 60);
  // Seconds are zero-padded and minutes are not: 3661 gives "61:01".
  return std::to_string(seconds / 60) + ":" + (secondsPart.size() < 2 ? "0" : "") + secondsPart;
}

}  // namespace

int ExpectedFlashSeconds(const DiscoveryReport& report, bool force) {
  int expected = -1;
  for (const DiscoveredDevice& device : report.devices) {
    for (const FirmwareItem& item : device.fw_items) {
      // Seconds gives -1 for an unusable duration, so such an item never lowers the result; with
      // none usable, the starting -1 is returned.
      if (force || item.action == L"upgrade") expected = std::max(expected, Seconds(item.duration));
    }
  }
  return expected;
}

std::string ProgressText(int elapsedSeconds, int expectedSeconds) {
  std::string text = "Flashing: " + Clock(elapsedSeconds);
  if (expectedSeconds >= 0) text += " of about " + Clock(expectedSeconds);
  return text;
}

void ProgressLine::Show(int elapsedSeconds) {
  std::string text = ProgressText(elapsedSeconds, expected_);
  shown_ = std::max(shown_, text.size());
  text.insert(0, 1, '\r');
  Put(text);
}

void ProgressLine::Clear() {
  if (shown_ == 0) return;
  // The spaces match the longest text shown, and the carriage returns at both ends leave the
  // cursor at the line's start.
  std::string blank(shown_ + 2, ' ');
  blank.front() = blank.back() = '\r';
  Put(blank);
  shown_ = 0;
}

void ProgressLine::Put(const std::string& text) const {
  // A terminal that went away must not disturb the flash.
  ssize_t written = write(fd_, text.data(), text.size());
  (void)written;
}
