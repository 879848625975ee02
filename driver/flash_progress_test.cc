/*
 * Checks the progress text format, the choice of expected duration from a report, and the exact
 * bytes ProgressLine writes, read back through a pipe.
 */
#include "driver/flash_progress.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(ProgressText, ShowsElapsedAndExpectedMinutesAndSeconds) {
  EXPECT_EQ(ProgressText(42, 180), "Flashing: 0:42 of about 3:00");
  EXPECT_EQ(ProgressText(0, 90), "Flashing: 0:00 of about 1:30");
  EXPECT_EQ(ProgressText(3661, 5), "Flashing: 61:01 of about 0:05");
  EXPECT_EQ(ProgressText(7, -1), "Flashing: 0:07");
}

// Both devices carry the same items, so the search runs across devices without changing the
// expected answer.
DiscoveryReport Report(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& items) {
  DiscoveryReport report;
  DiscoveredDevice device;
  for (const auto& [action, duration] : items) {
    FirmwareItem item;
    item.action = action;
    item.duration = duration;
    device.fw_items.push_back(item);
  }
  report.devices = {device, device};
  return report;
}

TEST(ExpectedFlashSeconds, TheLongestItemBeingFlashed) {
  const DiscoveryReport report = Report({{L"upgrade", L"90"}, {L"rewrite", L"300"}, {L"upgrade", L"120"}});
  // Unforced, only the "upgrade" items count, and max(90, 120) is 120; the "rewrite" item's 300
  // counts only when forced.
  EXPECT_EQ(ExpectedFlashSeconds(report, false), 120);
  // Forced, every item is flashed.
  EXPECT_EQ(ExpectedFlashSeconds(report, true), 300);
}

TEST(ExpectedFlashSeconds, PassesOverDurationsThatAreNoWholeSeconds) {
  // Each is refused by Seconds: empty, a letter or space, a sign, a point, or eleven digits,
  // beyond its nine-digit limit.
  EXPECT_EQ(ExpectedFlashSeconds(Report({{L"upgrade", L""},
                                         {L"upgrade", L"2 min"},
                                         {L"upgrade", L"-5"},
                                         {L"upgrade", L"1.5"},
                                         {L"upgrade", L"99999999999"}}),
                                 false),
            -1);
  // Leading zeros are accepted, so "007" is 7, and "abc" is simply passed over.
  EXPECT_EQ(ExpectedFlashSeconds(Report({{L"upgrade", L"abc"}, {L"upgrade", L"007"}}), false), 7);
  EXPECT_EQ(ExpectedFlashSeconds(DiscoveryReport(), true), -1);
}

TEST(ProgressLine, RewritesInPlaceAndBlanksTheLongestText) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ProgressLine line(ends[1], 600);
  line.Show(0);
  line.Show(599);
  line.Show(600);
  line.Clear();
  // The first Clear reset the widest length to zero, so this one writes nothing.
  line.Clear();  // nothing left to blank
  // Closing the write end lets the read loop see end-of-file once the buffered text is drained.
  close(ends[1]);
  std::string shown;
  char buffer[512];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(got));
  close(ends[0]);
  const std::string blank(std::string("Flashing: 10:00 of about 10:00").size(), ' ');
  EXPECT_EQ(shown, "\rFlashing: 0:00 of about 10:00\rFlashing: 9:59 of about 10:00\rFlashing: 10:00 of about 10:00\r" +
                       blank + "\r");
}

}  // namespace
