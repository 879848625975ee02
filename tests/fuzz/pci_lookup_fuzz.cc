// The sysfs lookup reads three shell pipelines (search, confirm, read); here
// each answers with untrusted bytes.
//
// Input: eight bytes of location and subsystem, then the outputs of the
// search, the confirmation and the read, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "discovery/pci_lookup.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Answers every command by its kind; every path exists.
class ScriptedPlatform : public fchba::Platform {
 public:
  std::string search, confirm, read;

  int RunShell(const std::string&) override { return 0; }
  int RunInOwnSession(const std::string&, const std::string&, const std::function<void(int)>&) override { return 0; }
  bool CaptureShell(const std::string& command, std::string* output, size_t, int* waitStatus) override {
    if (waitStatus != nullptr) *waitStatus = 0;
    if (command.rfind("find ", 0) == 0) {
      *output = search;
    } else if (command.find("| grep") != std::string::npos) {
      *output = confirm;
    } else {
      *output = read;
    }
    return true;
  }
  bool PathExists(const std::string&) override { return true; }
  bool IsRegularFile(const std::string&) override { return true; }
  bool IsDirectory(const std::string&) override { return false; }
  bool ReadFile(const std::string&, std::string*, size_t) override { return false; }
  std::string MakePrivateFolder(const std::string&) override { return std::string(); }
  std::vector<std::string> ListFolder(const std::string&) override { return {}; }
  void RemoveTree(const std::string&) override {}
  void* OpenLibrary(const std::string&) override { return nullptr; }
  void* FindSymbol(void*, const char*) override { return nullptr; }
  void CloseLibrary(void*) override {}
};

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  std::vector<std::string> outputs = fchba::fuzz::SplitAtNul(data + 8, size - 8, 3);
  ScriptedPlatform platform;
  platform.search = outputs[0];
  platform.confirm = outputs[1];
  platform.read = outputs[2];
  fchba::ScopedPlatform scoped(platform);

  std::string identity = LookupPciIdentity(data[0], data[1], data[2], static_cast<uint16_t>(data[4] << 8 | data[5]),
                                           static_cast<uint16_t>(data[6] << 8 | data[7]));
  if (identity == "N/A") return 0;
  if (identity.size() != 8) std::abort();
  for (char c : identity) {
    if (!IsLowerHex(c)) std::abort();
  }
  return 0;
}
