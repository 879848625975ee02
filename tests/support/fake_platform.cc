#include "tests/support/fake_platform.h"

#include <dlfcn.h>

#include <algorithm>

namespace fchba {

int FakePlatform::RunShell(const std::string& command) {
  shell_commands_.push_back(command);
  auto found = shell_status_.find(command);
  return found == shell_status_.end() ? 0 : found->second;
}

bool FakePlatform::CaptureShell(const std::string& command, std::string* output) {
  captured_commands_.push_back(command);
  if (std::find(capture_fails_.begin(), capture_fails_.end(), command) != capture_fails_.end()) {
    return false;
  }
  auto found = capture_output_.find(command);
  *output = found == capture_output_.end() ? std::string() : found->second;
  return true;
}

bool FakePlatform::PathExists(const std::string& path) { return paths_.count(path) != 0; }

bool FakePlatform::ReadFile(const std::string& path, std::string* contents) {
  auto found = files_.find(path);
  if (found == files_.end()) return false;
  *contents = found->second;
  return true;
}

void* FakePlatform::OpenLibrary(const std::string& path) {
  opened_libraries_.push_back(path);
  auto fake = libraries_.find(path);
  if (fake != libraries_.end()) {
    ++open_count_;
    return &fake->second;
  }
  auto redirect = redirects_.find(path);
  if (redirect == redirects_.end()) return nullptr;
  void* handle = dlopen(redirect->second.c_str(), RTLD_LAZY);
  if (handle != nullptr) {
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
  --open_count_;
  if (real_handles_.count(library) != 0) dlclose(library);
}

}  // namespace fchba
