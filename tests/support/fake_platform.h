// A scriptable Platform for unit tests: commands answer with scripted
// statuses and outputs, paths and files exist when a test says so, and
// libraries are tables of symbols (in-process functions) or real files
// opened from another path.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fchba::testing {

class FakePlatform : public Platform {
 public:
  struct FakeLibrary {
    std::map<std::string, void*> symbols;
  };

  // Scripting.
  void SetShellStatus(const std::string& command, int wait_status) { shell_status_[command] = wait_status; }
  // A command run in its own session works this many seconds: everySecond
  // is called with 1 to seconds (default none).
  void SetSessionSeconds(const std::string& command, int seconds) { session_seconds_[command] = seconds; }
  void SetCaptureOutput(const std::string& command, const std::string& output) { capture_output_[command] = output; }
  void SetCaptureFails(const std::string& command) { capture_fails_.push_back(command); }
  void SetCaptureStatus(const std::string& command, int wait_status) { capture_status_[command] = wait_status; }
  void AddPath(const std::string& path) { paths_[path] = true; }
  void AddDirectory(const std::string& path) {
    paths_[path] = true;
    directories_[path] = true;
  }
  void AddFile(const std::string& path, const std::string& contents) {
    files_[path] = contents;
    paths_[path] = true;
  }
  // A library served from in-process symbols.
  void AddLibrary(const std::string& path, FakeLibrary library) { libraries_[path] = std::move(library); }
  // A library opened with the real dlopen() from another location.
  void RedirectLibrary(const std::string& path, const std::string& real_path) { redirects_[path] = real_path; }

  // What happened.
  const std::vector<std::string>& shell_commands() const { return shell_commands_; }
  // Commands run in their own session; they answer with SetShellStatus.
  const std::vector<std::string>& session_commands() const { return session_commands_; }
  // The log each of them had its output go to ("" : the caller's streams).
  const std::vector<std::string>& session_logs() const { return session_logs_; }
  const std::vector<std::string>& captured_commands() const { return captured_commands_; }
  const std::vector<std::string>& opened_libraries() const { return opened_libraries_; }
  int open_library_count() const { return open_count_; }

  // The name MakePrivateFolder hands out next ("" makes it fail).
  void SetPrivateFolder(const std::string& path) { private_folder_ = path; }
  const std::vector<std::string>& removed_trees() const { return removed_trees_; }

  // Platform.
  int RunShell(const std::string& command) override;
  int RunInOwnSession(const std::string& command, const std::string& outputLog,
                      const std::function<void(int)>& everySecond) override;
  bool CaptureShell(const std::string& command, std::string* output, size_t limit, int* waitStatus) override;
  bool PathExists(const std::string& path) override;
  bool IsRegularFile(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  bool ReadFile(const std::string& path, std::string* contents, size_t limit) override;
  std::string MakePrivateFolder(const std::string& prefix) override;
  std::vector<std::string> ListFolder(const std::string& path) override;
  void RemoveTree(const std::string& path) override;
  void* OpenLibrary(const std::string& path) override;
  void* FindSymbol(void* library, const char* name) override;
  void CloseLibrary(void* library) override;

 private:
  std::map<std::string, int> shell_status_;
  std::map<std::string, int> session_seconds_;
  std::map<std::string, std::string> capture_output_;
  std::vector<std::string> capture_fails_;
  std::map<std::string, int> capture_status_;
  std::map<std::string, bool> directories_;
  std::string private_folder_ = "fchba-kit-FAKE01";
  std::vector<std::string> removed_trees_;
  std::map<std::string, bool> paths_;
  std::map<std::string, std::string> files_;
  std::map<std::string, FakeLibrary> libraries_;
  std::map<std::string, std::string> redirects_;
  std::map<void*, bool> real_handles_;
  std::vector<std::string> shell_commands_;
  std::vector<std::string> session_commands_;
  std::vector<std::string> session_logs_;
  std::vector<std::string> captured_commands_;
  std::vector<std::string> opened_libraries_;
  int open_count_ = 0;
};

}  // namespace fchba::testing
