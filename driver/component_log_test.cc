/*
 * Checks ComponentLog against real files in a scratch folder and against standard output captured
 * through Console. It covers chained writes, decimal numbers, appending after other writers and
 * the quiet switch. It also covers the one error line that a failed open, write, close or Sync
 * prints, even when quiet. The default constructor is checked only through the fake platform's
 * record of shell commands.
 */
#include "driver/component_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "tests/support/fake_platform.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

// Returns what action printed on standard output while it ran.
std::string Console(const std::function<void()>& action) {
  ::testing::internal::CaptureStdout();
  action();
  return ::testing::internal::GetCapturedStdout();
}

TEST(ComponentLog, PreparesTheLogFolderAndFileThroughTheShell) {
  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped(platform);
  ComponentLog log;
  EXPECT_EQ(log.path, "/var/zrk/Component.log");
  EXPECT_FALSE(log.quiet);
  EXPECT_EQ(
      platform.shell_commands(),
      (std::vector<std::string>{"mkdir -p /var/zrk", "[ -L /var/zrk/Component.log ] || touch /var/zrk/Component.log"}));
}

TEST(ComponentLog, ChainedWritesFormOneLineOnTheConsoleAndInTheFile) {
  ScratchFolder folder;
  ComponentLog log(folder.Path("Component.log"));
  // Write returns the log itself, so three calls chain; nothing is added between them, giving one
  // line.
  std::string console = Console([&] { log.Write("Flash complete [").Write(3).Write("]\n"); });
  EXPECT_EQ(console, "Flash complete [3]\n");
  EXPECT_EQ(folder.Read("Component.log"), "Flash complete [3]\n");
}

TEST(ComponentLog, WritesNumbersInDecimalWithTheirSign) {
  const std::pair<int, const char*> kCases[] = {
      {0, "0"}, {1, "1"}, {-1, "-1"}, {255, "255"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& c : kCases) {
    ScratchFolder folder;
    ComponentLog log(folder.Path("Component.log"));
    EXPECT_EQ(Console([&] { log.Write(c.first); }), c.second);
    EXPECT_EQ(folder.Read("Component.log"), c.second);
  }
}

TEST(ComponentLog, AppendsToWhatTheFileAlreadyHoldsAndAddsNothing) {
  ScratchFolder folder;
  folder.Write("Component.log", "engine output\n");
  ComponentLog log(folder.Path("Component.log"));
  Console([&] { log.Write("Loading references...").Write("done.\n"); });
  // Another writer in between (a flash engine) is kept too.
  std::ofstream(folder.Path("Component.log"), std::ios::app) << "between\n";
  Console([&] { log.Write(std::string("nul\0byte\n", 9)); });
  // 58 bytes: 14 for the engine line, 21 and 6 for the two chained writes, 8 for "between" and 9
  // for the text with its NUL.
  EXPECT_EQ(folder.Read("Component.log"),
            std::string("engine output\nLoading references...done.\nbetween\nnul\0byte\n", 58));
}

TEST(ComponentLog, QuietKeepsTheConsoleEmptyButFillsTheFile) {
  ScratchFolder folder;
  ComponentLog log(folder.Path("Component.log"));
  log.quiet = true;
  // Quiet drops the console copy only; -7 still reaches the file, without a line end.
  EXPECT_EQ(Console([&] { log.Write("Performing discovery...\n").Write(-7); }), "");
  EXPECT_EQ(folder.Read("Component.log"), "Performing discovery...\n-7");
}

TEST(ComponentLog, ReportsEveryFailedWriteOnTheConsoleEvenWhenQuiet) {
  const char kError[] = "ERROR : Unable to write to log file\n";
  for (bool quiet : {false, true}) {
    ScratchFolder folder;
    ComponentLog log(folder.Path("missing/Component.log"));
    log.quiet = quiet;
    std::string console = Console([&] { log.Write("done.\n").Write(3); });
    // When not quiet, each text is shown before its error line, since Write shows first and
    // reports after; quiet leaves only the two error lines.
    std::string expected = quiet ? std::string(kError) + kError : std::string("done.\n") + kError + "3" + kError;
    EXPECT_EQ(console, expected) << "quiet " << quiet;
    EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));
  }
}

TEST(ComponentLog, AFailedWriteOrCloseIsReportedLikeAFailedOpen) {
  const char kError[] = "ERROR : Unable to write to log file\n";
  // /dev/full opens, but takes nothing: the write, or the flush that
  // closing does, fails.
  ComponentLog full("/dev/full");
  EXPECT_EQ(Console([&] { full.Write("Flash complete [").Write(1); }),
            std::string("Flash complete [") + kError + "1" + kError);
  // Set by the last write, the one of "1".
  EXPECT_TRUE(full.LastAppendFailed());

  ScratchFolder folder;
  ComponentLog healthy(folder.Path("Component.log"));
  Console([&] { healthy.Write("done.\n"); });
  EXPECT_FALSE(healthy.LastAppendFailed());
}

TEST(ComponentLog, SyncPutsAHealthyLogOnDiskAndReportsAnyOther) {
  const char kError[] = "ERROR : Unable to write to log file\n";
  ScratchFolder folder;
  ComponentLog healthy(folder.Path("Component.log"));
  healthy.quiet = true;
  EXPECT_EQ(Console([&] {
              healthy.Write("Executing flash engine: ./engine\n");
              EXPECT_TRUE(healthy.Sync());
            }),
            "");
  // A folder at the log's path opens read-only but is not a regular file, so Sync fails as it does
  // for a path whose folder is missing.
  std::filesystem::create_directory(folder.Path("folder.log"));
  for (const std::string& path : {folder.Path("missing/Component.log"), folder.Path("folder.log")}) {
    ComponentLog broken(path);
    broken.quiet = true;
    EXPECT_EQ(Console([&] { EXPECT_FALSE(broken.Sync()); }), kError) << path;
  }
}

}  // namespace

TEST(ComponentLog, ALinkAtThePathIsALogThatCannotBeWritten) {
  const char kError[] = "ERROR : Unable to write to log file\n";
  ScratchFolder folder;
  folder.Write("target", "precious\n");
  // The log's path is a link to a file whose contents must not change.
  std::filesystem::create_symlink(folder.Path("target"), folder.Path("Component.log"));
  ComponentLog log(folder.Path("Component.log"));
  EXPECT_EQ(Console([&] { log.Write("done.\n"); }), std::string("done.\n") + kError);
  EXPECT_TRUE(log.LastAppendFailed());
  EXPECT_EQ(Console([&] { EXPECT_FALSE(log.Sync()); }), kError);
  // Neither the write nor the Sync reached the link's target.
  EXPECT_EQ(folder.Read("target"), "precious\n");
}

TEST(ComponentLog, WritesToTheFileOnlyWhenAskedAndReportsAFailure) {
  const char kError[] = "ERROR : Unable to write to log file\n";
  ScratchFolder folder;
  ComponentLog log(folder.Path("Component.log"));
  // The file-only text lands between the two console writes in the file but never reaches standard
  // output.
  EXPECT_EQ(Console([&] { log.Write("Preparing...").WriteToFileOnly("tool: a warning\n").Write("done\n"); }),
            "Preparing...done\n");
  EXPECT_EQ(folder.Read("Component.log"), "Preparing...tool: a warning\ndone\n");

  ComponentLog missing(folder.Path("missing/Component.log"));
  missing.quiet = true;
  // Quiet does not silence the error line of a file-only write.
  EXPECT_EQ(Console([&] { missing.WriteToFileOnly("tool: a warning\n"); }), kError);
}
