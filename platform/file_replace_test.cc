/*
 * Tests file_replace.h and the real Platform against the live file system. Each FileTest gets a
 * fresh folder from mkdtemp, which TearDown removes whole. The helpers write, read and list names
 * there, so a test can check that no temporary file was left behind. The tests cover whole-file
 * replacement through links and on failure, append opening that refuses links and non-regular
 * files, bounded reads, and CaptureShell's limit.
 */
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fchba {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fchba-files-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern's own buffer is passed; on failure the
    // test stops before folder_ is set.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names are sorted so that comparing with a literal list does not depend on directory order.
  // directory_iterator also lists the hidden ".name.pid-salt.tmp" files, so an exact list proves
  // no temporary remained.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // When succeed is false, the writer reports failure even after fputs succeeded, so the text
  // reaches the temporary file while ReplaceFile must still discard it.
  static std::function<bool(FILE*)> Writes(const std::string& text, bool succeed = true) {
    return [=](FILE* file) { return std::fputs(text.c_str(), file) >= 0 && succeed; };
  }

  std::string folder_;
};

TEST_F(FileTest, ReplacesAFileWholeAndLinksAreReplacedNotFollowed) {
  EXPECT_TRUE(ReplaceFile(Path("new.xml"), Writes("first")));
  EXPECT_EQ(Read("new.xml"), "first");
  struct stat info;
  ASSERT_EQ(stat(Path("new.xml").c_str(), &info), 0);
  // The umask can only be read by setting it, so it is set to 0 and restored at once; with a mask
  // of 022 the expected mode is 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // as any new file

  Write("target", "precious");
  fs::create_symlink(Path("target"), Path("link.xml"));
  // lstat sees a link and accepts it, and rename replaces the link itself, so target keeps
  // "precious".
  EXPECT_TRUE(ReplaceFile(Path("link.xml"), Writes("report")));
  EXPECT_FALSE(fs::is_symlink(Path("link.xml")));
  EXPECT_EQ(Read("link.xml"), "report");
  EXPECT_EQ(Read("target"), "precious");
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.xml", "new.xml", "target"}));
}

TEST_F(FileTest, AFailureLeavesThePathAsItWasAndNoTemporaryFile) {
  Write("report.xml", "previous");
  mkfifo(Path("fifo.xml").c_str(), 0644);
  fs::create_directory(Path("folder.xml"));
  EXPECT_FALSE(ReplaceFile(Path("report.xml"), Writes("half", false)));
  EXPECT_FALSE(ReplaceFile(Path("fifo.xml"), Writes("x")));
  EXPECT_FALSE(ReplaceFile(Path("folder.xml"), Writes("x")));
  // Here open fails with ENOENT rather than EEXIST, so CreateTemporary returns -1 at once.
  EXPECT_FALSE(ReplaceFile(Path("missing/report.xml"), Writes("x")));
  EXPECT_FALSE(ReplaceFile("", Writes("x")));
  // /dev/full is a character device, refused by the lstat check before any temporary file is
  // created in /dev.
  EXPECT_FALSE(ReplaceFile("/dev/full", Writes("x")));
  EXPECT_EQ(Read("report.xml"), "previous");
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo.xml", "folder.xml", "report.xml"}));
}

TEST_F(FileTest, AppendsOnlyToRegularFilesAndNeverBlocks) {
  mkfifo(Path("fifo").c_str(), 0644);
  fs::create_directory(Path("folder"));
  EXPECT_EQ(OpenRegularFileForAppend(Path("fifo")), nullptr);
  EXPECT_EQ(OpenRegularFileForAppend(Path("folder")), nullptr);
  EXPECT_EQ(OpenRegularFileForAppend("/dev/null"), nullptr);
  // A link is refused, whether its target exists or not.
  Write("target", "precious");
  fs::create_symlink(Path("target"), Path("linked-log"));
  fs::create_symlink(Path("absent"), Path("dangling-log"));
  EXPECT_EQ(OpenRegularFileForAppend(Path("linked-log")), nullptr);
  EXPECT_EQ(OpenRegularFileForAppend(Path("dangling-log")), nullptr);
  EXPECT_EQ(Read("target"), "precious");
  EXPECT_FALSE(fs::exists(Path("absent")));
  Write("log", "a");
  FILE* file = OpenRegularFileForAppend(Path("log"));
  ASSERT_NE(file, nullptr);
  std::fputs("b", file);
  std::fclose(file);
  EXPECT_EQ(Read("log"), "ab");
}

TEST_F(FileTest, ReadsAreBoundedAndTakeOnlyRegularFiles) {
  Platform& platform = RealPlatform();
  Write("small", "12345");
  mkfifo(Path("fifo").c_str(), 0644);
  std::string contents = "stale";
  EXPECT_TRUE(platform.ReadFile(Path("small"), &contents, 5));
  EXPECT_EQ(contents, "12345");
  // With limit 4, the first fread of 5 bytes exceeds 4 - 0, so ReadAll clears contents and returns
  // false.
  EXPECT_FALSE(platform.ReadFile(Path("small"), &contents, 4));
  EXPECT_FALSE(platform.ReadFile(Path("fifo"), &contents, 100));
  EXPECT_FALSE(platform.ReadFile("/dev/zero", &contents, 100));
  EXPECT_FALSE(platform.ReadFile(Path("missing"), &contents, 100));
}

TEST(CaptureShell, StopsAtItsLimitAndEndsTheCommand) {
  Platform& platform = RealPlatform();
  std::string output;
  int status = -1;
  EXPECT_TRUE(platform.CaptureShell("printf 12345; exit 3", &output, 5, &status));
  EXPECT_EQ(output, "12345");
  EXPECT_EQ(WEXITSTATUS(status), 3);
  auto started = std::chrono::steady_clock::now();
  // Six bytes against a limit of 5 fail the same way, leaving output empty.
  EXPECT_FALSE(platform.CaptureShell("printf 123456", &output, 5, nullptr));
  EXPECT_EQ(output, "");
  // ReadAll gives up after 1 MiB; the elapsed bound checks that closing the pipe in pclose ends
  // the endless command instead of waiting on it.
  EXPECT_FALSE(platform.CaptureShell("cat /dev/zero", &output, 1 << 20, nullptr));  // endless
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace fchba
