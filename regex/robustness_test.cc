// A sweep over many short patterns built from the syntax characters: every
// one either compiles or is refused, matching never crashes or hangs, and
// the narrow and wide engines agree on ASCII texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "regex/matcher.h"
#include "regex/pattern.h"

namespace fchba {
namespace {

std::wstring WidenAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(RobustnessTest, ShortPatternsOfSyntaxCharacters) {
  const std::string alphabet = "ab()|*+?{}[]^$.\\-,1&=!<>:dQEx0";
  const std::string inputs[] = {"", "a", "ab", "ba", "aab", "a-b,", "\\x1{", "ab\nb"};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  testing::internal::CaptureStderr();
  int compiled = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int length = 1 + next() % 8; length > 0; --length) text += alphabet[next() % alphabet.size()];
    unsigned flags = (next() % 4 == 0) ? IgnoreCase | DotAll : 0;
    auto narrow = Pattern::compile(text, flags);
    auto wide = UPattern::compile(WidenAscii(text), flags);
    ASSERT_EQ(narrow != nullptr, wide != nullptr) << text;
    if (!narrow) continue;
    ++compiled;
    for (const std::string& input : inputs) {
      auto m = narrow->newMatcher(input);
      auto w = wide->newMatcher(WidenAscii(input));
      ASSERT_EQ(m->wholeMatch(), w->wholeMatch()) << text << " over " << input;
      ASSERT_EQ(m->groupStart(0), w->groupStart(0)) << text;
      ASSERT_EQ(m->findAll().size(), w->findAll().size()) << text << " over " << input;
      std::wstring replaced = wide->replaceIn(WidenAscii(input), L"<\\1>");
      ASSERT_EQ(narrow->replaceIn(input, "<\\1>"), std::string(replaced.begin(), replaced.end()))
          << text << " over " << input;
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(compiled, 1000);
}

}  // namespace
}  // namespace fchba
