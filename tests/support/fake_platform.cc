/*
 * Implements the fake's Platform calls: each call first records its argument in a log the test
 * reads back, then answers from the maps the scripting setters filled, falling back to success or
 * absence when nothing was scripted. RunShell and RunInOwnSession share one status map, so a
 * single SetShellStatus covers both. Libraries are either in-process symbol tables or real files
 * opened with dlopen, and real_handles_ lets FindSymbol and CloseLibrary tell which kind a handle
 * is.
 */
#include "tests/support/fake_platform.h"

#include <dlfcn.h>

#include <algorithm>

namespace fchba::testing {

// A command is recorded whether or not it was scripted, and an unscripted one returns wait status
// 0.
int FakePlatform::RunShell(const std::string& command) {
  shell_commands_.push_back(command);
  auto found = shell_status_.find(command);
  return found == shell_status_.end() ? 0 : found->second;
}

int FakePlatform::RunInOwnSession(const std::string& command, const std::string& outputLog,
                                  const std::function<void(int)>& everySecond) {
  session_commands_.push_back(command);
  session_logs_.push_back(outputLog);
  auto seconds = session_seconds_.find(command);
  // The callback runs only when one is given and seconds were scripted; with 3 scripted it sees 1,
  // 2 and 3, all before the status is returned.
  if (everySecond && seconds != session_seconds_.end()) {
    for (int second = 1; second <= seconds->second; ++second) everySecond(second);
  }
  auto found = shell_status_.find(command);
  return found == shell_status_.end() ? 0 : found->second;
}

bool FakePlatform::CaptureShell(const std::string& command, std::string* output, size_t limit, int* waitStatus) {
  captured_commands_.push_back(command);
  output->clear();
  if (waitStatus != nullptr) {
    auto status = capture_status_.find(command);
    *waitStatus = status == capture_status_.end() ? 0 : status->second;
  }
  // The scripted status is written first and then overwritten, so a command that is scripted both
  // as failing and with a status still reports -1.
  if (std::find(capture_fails_.begin(), capture_fails_.end(), command) != capture_fails_.end()) {
    if (waitStatus != nullptr) *waitStatus = -1;
    return false;
  }
  auto found = capture_output_.find(command);
  // An unscripted command succeeds with empty output, because output was cleared above.
  if (found == capture_output_.end()) return true;
  // Output longer than limit fails and leaves output empty: 10 scripted bytes against a limit of 8
  // return false.
  if (found->second.size() > limit) return false;
  *output = found->second;
  return true;
}

bool FakePlatform::PathExists(const std::string& path) { return paths_.count(path) != 0; }

bool FakePlatform::IsRegularFile(const std::string& path) {
  // Paths from AddPath and AddFile count as regular files; paths from AddDirectory do not.
  return paths_.count(path) != 0 && directories_.count(path) == 0;
}

bool FakePlatform::IsDirectory(const std::string& path) { return directories_.count(path) != 0; }

bool FakePlatform::ReadFile(const std::string& path, std::string* contents, size_t limit) {
  auto found = files_.find(path);
  // Only AddFile gives contents, so a path from AddPath exists but cannot be read.
  if (found == files_.end() || found->second.size() > limit) return false;
  *contents = found->second;
  return true;
}

std::string FakePlatform::MakePrivateFolder(const std::string&) {
  // The prefix is ignored; registering the folder makes later PathExists, IsDirectory and
  // ListFolder calls see it, and an empty name is returned without adding anything.
  if (!private_folder_.empty()) AddDirectory(private_folder_);
  return private_folder_;
}

std::vector<std::string> FakePlatform::ListFolder(const std::string& path) {
  // The paths a test added directly below the folder, sorted (the map is).
  std::vector<std::string> names;
  // With "." every top-level path matches; with paths a/b and a/b/c, listing a yields only b, and
  // a itself gives an empty rest and is skipped.
  const std::string prefix = path == "." ? "" : path + "/";
  for (const auto& [known, unused] : paths_) {
    if (known.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = known.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
  }
  return names;
}

// Nothing is dropped from the path maps; a test checks removed_trees() instead.
void FakePlatform::RemoveTree(const std::string& path) { removed_trees_.push_back(path); }

void* FakePlatform::OpenLibrary(const std::string& path) {
  opened_libraries_.push_back(path);
  auto fake = libraries_.find(path);
  // A scripted library takes precedence over a redirect at the same path; its handle is the
  // address of the map's FakeLibrary, which std::map keeps stable while the entry exists.
  if (fake != libraries_.end()) {
    ++open_count_;
    return &fake->second;
  }
  auto redirect = redirects_.find(path);
  if (redirect == redirects_.end()) return nullptr;
  void* handle = dlopen(redirect->second.c_str(), RTLD_LAZY);
  if (handle != nullptr) {
    // Remembered so that later calls do not treat this handle as a FakeLibrary pointer.
    real_handles_[handle] = true;
    ++open_count_;
  }
  return handle;
}

void* FakePlatform::FindSymbol(void* library, const char* name) {
  if (real_handles_.count(library) != 0) return dlsym(library, name);
  auto* fake = static_cast<FakeLibrary*>(library);
  auto found = fake->symbols.find(name);
  return found == fake->symbols.end() ? nullptr : found->second;
}

void FakePlatform::CloseLibrary(void* library) {
  // The count falls on every close, real or fake, so a balanced open and close brings
  // open_library_count() back to its earlier value.
  --open_count_;
  if (real_handles_.count(library) != 0) dlclose(library);
}

}  // namespace fchba::testing
