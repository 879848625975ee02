// /etc/hba.conf from untrusted bytes: the HBA API layer reads it, opens the
// libraries it lists (none of them exists) and lists adapters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/hba_layer_testing.h"
#include "tests/support/fake_platform.h"

namespace {

bool IsPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string contents(reinterpret_cast<const char*>(data), size);

  // One line per line of the file: what lies beyond 511 characters is
  // dropped, never read as a line of its own.
  const std::vector<std::string> lines = SplitHbaConfLines(contents);
  size_t lineEnds = static_cast<size_t>(std::count(contents.begin(), contents.end(), '\n'));
  if (lines.size() != lineEnds + (!contents.empty() && contents.back() != '\n' ? 1 : 0)) std::abort();
  for (const std::string& line : lines) {
    if (line.size() > 511) std::abort();
    HbaConfLine parsed = ParseHbaConfLine(line);
    if (!parsed.accepted) continue;
    if (parsed.libraryName.empty() || parsed.libraryPath.empty()) std::abort();
    if (parsed.libraryName.find('\0') != std::string::npos) std::abort();
    for (char c : parsed.libraryPath) {
      if (!IsPathCharacter(c)) std::abort();
    }
  }

  fchba::testing::FakePlatform platform;
  platform.AddFile("/etc/hba.conf", contents);
  fchba::ScopedPlatform scoped(platform);
  HBA_LoadLibrary();
  if (platform.opened_libraries().size() > static_cast<size_t>(kHbaLibraryRows)) std::abort();
  for (const std::string& path : platform.opened_libraries()) {
    if (path.empty() || path.size() >= kHbaLibraryPathSize) std::abort();
  }
  if (HBA_GetNumberOfAdapters() != 0) std::abort();  // no library could be opened
  char name[kHbaAdapterNameSize];
  if (HBA_GetAdapterName(0, name) == HBA_STATUS_OK) std::abort();
  HBA_FreeLibrary();
  return 0;
}
