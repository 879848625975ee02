// Pattern text and subject from untrusted bytes, narrow and wide: compile
// with any flags, then every matcher operation the components use.
//
// Input: one flags byte, the pattern text, a NUL byte, the subject.
//
// A backtracking engine takes time exponential in the subject for patterns
// such as "((.+)*)*", and in the pattern for long runs of optional groups
// full of empty alternatives; only a pattern author can write either. So
// the subject is cut to a few characters, and only patterns of up to 64
// characters are matched (longer ones are compiled only). The components'
// fixed patterns meet long untrusted subjects in the other targets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "regex/matcher.h"
#include "regex/pattern.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr size_t kSubjectLimit = 12;
constexpr size_t kMatchedPatternLimit = 64;

template <class Ch>
void Exercise(const std::basic_string<Ch>& text, const std::basic_string<Ch>& subject, unsigned flags) {
  using Pattern = fchba::PatternT<Ch>;
  std::unique_ptr<Pattern> pattern = Pattern::compile(text, flags);
  if (pattern == nullptr || text.size() > kMatchedPatternLimit) return;
  auto matcher = pattern->newMatcher(subject);
  if (matcher->wholeMatch()) {
    // groupCount() counts the whole match as group 0.
    auto groups = matcher->groupTexts(false);
    if (static_cast<int>(groups.size()) != pattern->groupCount() - 1) std::abort();
    // A whole match covers the whole subject.
    if (matcher->groupStart(0) != 0 || matcher->groupEnd(0) != static_cast<int>(subject.size())) std::abort();
  }
  int found = 0;
  matcher->restart();
  while (matcher->findNext() && ++found < 64) {
    int start = matcher->groupStart(0), end = matcher->groupEnd(0);
    if (start < 0 || end < start || end > static_cast<int>(subject.size())) std::abort();
    for (int group = 1; group < pattern->groupCount(); ++group) {
      int groupStart = matcher->groupStart(group), groupEnd = matcher->groupEnd(group);
      if (groupStart == -1) continue;
      if (groupStart < 0 || groupEnd < groupStart || groupEnd > static_cast<int>(subject.size())) std::abort();
    }
    matcher->expandReplacement(text);
  }
  pattern->splitIn(subject, true, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  unsigned flags = data[0] & 31u;
  std::vector<std::string> pieces = fchba::fuzz::SplitAtNul(data + 1, size - 1, 2);
  pieces[1].resize(std::min(pieces[1].size(), kSubjectLimit));
  Exercise<char>(pieces[0], pieces[1], flags);
  std::wstring wideSubject = fchba::fuzz::WideFromBytes(pieces[1]);
  wideSubject.resize(std::min(wideSubject.size(), kSubjectLimit));
  Exercise<wchar_t>(fchba::fuzz::WideFromBytes(pieces[0]), wideSubject, flags);
  return 0;
}
