// The Emulex flash tool's query output from untrusted bytes: each line goes
// through the adapter-line pattern the way discovery reads it (compiled
// with DotAll, matched whole, groups 1 to 7 taken).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "regex/pattern.h"

namespace {

const char kAdapterLine[] =
    "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),.*Firmware=(\\w+),"
    ".*Boot Code=(\\w+).*";

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// An identifier group: one to four word characters.
void CheckIdentifier(const std::string& group) {
  if (group.empty() || group.size() > 4) std::abort();
  for (char c : group) {
    if (!IsWordCharacter(c)) std::abort();
  }
}

void ReadLine(const std::string& line) {
  std::unique_ptr<Pattern> pattern = Pattern::compile(kAdapterLine, Pattern::DotAll);
  if (pattern == nullptr) std::abort();
  std::unique_ptr<Matcher> matcher = pattern->newMatcher(line);
  if (!matcher->wholeMatch()) return;
  std::vector<std::string> groups = matcher->groupTexts(false);
  if (groups.size() != 7) std::abort();
  if (groups[0].empty() || groups[5].empty() || groups[6].empty()) std::abort();
  for (int identifier = 1; identifier <= 4; ++identifier) CheckIdentifier(groups[static_cast<size_t>(identifier)]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string output(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    ReadLine(output.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
