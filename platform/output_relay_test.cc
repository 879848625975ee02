// The relay behind a command run in its own session with a log: a log that
// fills up never fails the command's writes, and what did not fit reaches
// the console in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace fchba {
namespace {

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fchba-relay-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the command with its output to `log`, standard output on a pipe
// (returned in `console`) and files limited to `fileLimit` bytes.
int RunWithLimit(const std::string& command, const std::string& log, rlim_t fileLimit, std::string* console) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  std::fflush(stdout);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  close(ends[1]);
  rlimit previous;
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  limited.rlim_cur = fileLimit;
  setrlimit(RLIMIT_FSIZE, &limited);
  const int status = RealPlatform().RunInOwnSession(command, log, nullptr);
  setrlimit(RLIMIT_FSIZE, &previous);
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  // Every writer is gone once the relay has passed everything on.
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
    console->append(buffer, static_cast<size_t>(got));
  close(ends[0]);
  return status;
}

TEST(OutputRelay, ALogThatFillsUpNeverFailsTheCommandsWrites) {
  Folder folder;
  const std::string log = folder.Path("Component.log");
  std::ofstream(log) << "before\n";
  // 300 lines of 10 bytes on all three streams; only 1000 bytes fit.
  const std::string command =
      "set -e; i=100; while [ $i -lt 400 ]; do echo \"line $i \"; echo \"err  $i \" >&2; echo \"fd3  $i \" >&3;"
      " i=$((i + 1)); done; echo finished > " +
      folder.Path("end");
  std::string console;
  EXPECT_EQ(RunWithLimit(command, log, 1000, &console), 0);
  EXPECT_EQ(Read(folder.Path("end")), "finished\n");
  std::string expected = "before\n";
  for (int i = 100; i < 400; ++i) {
    expected += "line " + std::to_string(i) + " \nerr  " + std::to_string(i) + " \nfd3  " + std::to_string(i) + " \n";
  }
  const std::string logged = Read(log);
  EXPECT_EQ(logged.size(), 1000u);
  // In order, each byte once: the log up to where it filled, the console on.
  EXPECT_EQ(logged + console, expected);
}

TEST(OutputRelay, NeverFollowsALinkAtTheLogsPath) {
  Folder folder;
  std::ofstream(folder.Path("target")) << "precious\n";
  std::filesystem::create_symlink(folder.Path("target"), folder.Path("Component.log"));
  std::string console;
  EXPECT_EQ(RunWithLimit("echo engine", folder.Path("Component.log"), RLIM_INFINITY, &console), 0);
  EXPECT_EQ(Read(folder.Path("target")), "precious\n");
  EXPECT_EQ(console, "engine\n");
}

TEST(OutputRelay, ReturnsWhenTheCommandEndsThoughItsHelperHoldsTheOutput) {
  Folder folder;
  const std::string log = folder.Path("Component.log");
  // The helper writes on after the command has ended; neither the call
  // nor the console (read to its end) waits for it, and its output still
  // reaches the log.
  const std::string command = "echo first; (sleep 2; echo late) & echo last";
  const auto started = std::chrono::steady_clock::now();
  std::string console;
  EXPECT_EQ(RunWithLimit(command, log, RLIM_INFINITY, &console), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(console, "");
  EXPECT_EQ(Read(log), "first\nlast\n");
  for (int i = 0; i < 100 && Read(log) != "first\nlast\nlate\n"; ++i) usleep(50000);
  EXPECT_EQ(Read(log), "first\nlast\nlate\n");
}

}  // namespace
}  // namespace fchba
