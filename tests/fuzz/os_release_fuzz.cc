// A distribution release file from untrusted bytes: the classification
// reads it through the shell and matches it against its patterns.
//
// Input: one byte choosing the file (even: the Red Hat file, odd: the SUSE
// file), then the file's contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/os_detection.h"
#include "tests/support/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string file = data[0] % 2 == 0 ? "/etc/redhat-release" : "/etc/SuSE-release";
  fchba::testing::FakePlatform platform;
  platform.AddPath(file);
  platform.SetCaptureOutput("cat " + file, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  fchba::ScopedPlatform scoped(platform);

  std::wstring osTag;
  ClassifyOperatingSystem(&osTag);
  static const std::wstring kTags[] = {L"", L"rhel4", L"rhel5", L"rhel6", L"sles10", L"sles11"};
  bool known = false;
  for (const std::wstring& tag : kTags) known = known || osTag == tag;
  if (!known) std::abort();
  return 0;
}
