// Version texts from untrusted bytes (adapters, tools and the catalogue
// supply them): splitting, comparison and upper-casing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/text.h"
#include "driver/versions.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Joining the parts gives the text back, less one trailing separator.
void CheckSplit(const std::wstring& text) {
  std::vector<std::wstring> parts = SplitVersion(text, L'.');
  std::wstring joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i > 0 ? L"." : L"") + parts[i];
  if (!text.empty() && text.back() == L'.') joined += L'.';
  if (joined != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = fchba::fuzz::SplitAtNul(data, size, 2);
  std::wstring first = fchba::fuzz::WideFromBytes(pieces[0]);
  std::wstring second = fchba::fuzz::WideFromBytes(pieces[1]);

  CheckSplit(first);
  CheckSplit(second);

  int forward = CompareVersionTexts(first, second);
  int backward = CompareVersionTexts(second, first);
  if (forward < -1 || forward > 1 || forward != -backward) std::abort();
  if (CompareVersionTexts(first, first) != 0) std::abort();
  if (ActionForComparison(forward) == L"unknown") std::abort();

  std::wstring upper = UpperCase(first);
  if (upper.size() != first.size()) std::abort();
  if (UpperCase(upper) != upper) std::abort();
  return 0;
}
