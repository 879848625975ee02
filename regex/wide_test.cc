// The wide engine: everything works over std::wstring, and each point where
// it differs from the narrow engine is shown next to the narrow result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/matcher.h"
#include "regex/pattern.h"

namespace fchba {
namespace {

struct WideCase {
  const wchar_t* pattern;
  unsigned flags;
  std::wstring input;
  bool matches;
};

TEST(WideTest, DifferencesFromTheNarrowForm) {
  const std::vector<WideCase> cases = {
      // \x takes four hex digits when it can, else two, else stands for a space.
      {L"\\x00e9", 0, L"\u00e9", true},
      {L"\\x20AC", 0, L"\u20ac", true},
      {L"\\x20AC", 0, L" AC", false},
      {L"\\xe9", 0, L"\u00e9", true},
      {L"\\xe9z", 0, L"\u00e9z", true},
      {L"\\x4g", 0, L" 4g", true},
      // Complements cover 0..255 only; inverted escapes and "." outside
      // brackets match above 255.
      {L"[^a]", 0, L"\u20ac", false},
      {L"[^a]", 0, L"\u00ff", true},
      {L"[\\W]", 0, L"\u20ac", false},
      {L"\\W", 0, L"\u20ac", true},
      {L"\\D", 0, L"\u20ac", true},
      {L"\\S", 0, L"\u20ac", true},
      {L"\\P{Alpha}", 0, L"\u20ac", true},
      {L".", 0, L"\u20ac", true},
      {L"[^]", 0, L"\u20ac", false},
      // Values that came from sign-extended bytes are code points above 255.
      {L".", 0, std::wstring(1, static_cast<wchar_t>(-23)), true},
      {L"[^a]", 0, std::wstring(1, static_cast<wchar_t>(-23)), false},
      // Only A to Z fold.
      {L"a", IgnoreCase, L"A", true},
      {L"\u00e9", IgnoreCase, L"\u00c9", false},
      {L"\u00e9", IgnoreCase, L"\u00e9", true},
      {L"[\u00e0-\u00ff]", IgnoreCase, L"\u00c9", false},
      {L"\\Q\u00e9a\\E", IgnoreCase, L"\u00e9A", true},
      // Ranges of code points.
      {L"[\\x0100-\\x0200]", 0, L"\u0150", true},
      {L"[\\x0100-\\x0200]", 0, L"\u0201", false},
      {L"[\\x0000-\\xFFFF]", 0, L"\uffff", true},
      {L"[\\x0000-\\xFFFF]", 0, std::wstring(1, static_cast<wchar_t>(0x10000)), false},
      {L"[a-\u20ac]", 0, L"\u1000", true},
      // A reversed range wraps through 0xFF as in the narrow form when it
      // starts at or below 0xFF, and is empty when it starts above.
      {L"[c-a]", 0, L"\u00ff", true},
      {L"[c-a]", 0, std::wstring(1, L'\0'), true},
      {L"[c-a]", 0, L"b", false},
      {L"[c-a]", 0, L"\u0100", false},
      {L"[\\x0200-\\x0100]", 0, L"\u0150", false},
      {L"[\\x0200-\\x0100]", 0, L"\u0050", false},
      // Everything else as in the narrow form.
      {L"\\d+", 0, L"0042", true},
      {L"\\d+", 0, L"4a", false},
      {L"\\d+", 0, L"", false},
      {L"\\d+", 0, L"\u0663", false},  // only ASCII digits
      {L"a{2}", 0, L"aa", true},
      {L"(a)\\1", 0, L"aa", true},
      {L"\\0101", 0, L"A", true},
      {L"\\e", 0, L"\r", true},
      {L"(?i)\u20acA", 0, L"\u20aca", true},
      {L"\\bfoo\\b", 0, L"foo", true},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases.data()));
    EXPECT_EQ(UPattern::matchText(c.pattern, c.input, c.flags), c.matches);
  }
}

TEST(WideTest, NarrowCounterpartsOfTheDifferences) {
  EXPECT_TRUE(Pattern::matchText("\\x20AC", " AC"));
  EXPECT_TRUE(Pattern::matchText("[^a]", "\xE2"));
  EXPECT_TRUE(Pattern::matchText("[\\W]", "\xE2"));
}

TEST(WideTest, VersionPatternOfTheBootCode) {
  auto pattern = UPattern::compile(L".*(\\d+\\.\\d+\\.\\d+\\.\\d+).*", DotAll);
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher(L"Boot version 3.0.2.4 build");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), L"3.0.2.4");
  m->setInput(L"release 10.2.3.4");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), L"0.2.3.4");
  m->setInput(L"line one\nBIOS 1.2.3.45\n");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), L"1.2.3.45");
}

TEST(WideTest, MatcherOperations) {
  using Texts = std::vector<std::wstring>;
  EXPECT_EQ(UPattern::findAllText(L"a*", L"baa"), (Texts{L"", L"aa"}));
  EXPECT_EQ(UPattern::replaceText(L"(\\w+)-(\\w+)", L"ab-cd", L"\\2-\\1"), L"cd-ab");
  EXPECT_EQ(UPattern::splitText(L",", L"a,,b,", true, 0), (Texts{L"a", L"", L"b"}));
  EXPECT_EQ(UPattern::findNthText(L"\\d", L"a1\u20ac2", 1), std::make_pair(std::wstring(L"2"), 3));

  auto pattern = UPattern::compile(L"(x)?(y)");
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher(L"zy");
  ASSERT_TRUE(m->findNext());
  EXPECT_EQ(m->groupTexts(true), (Texts{L"y", L"", L"y"}));
  EXPECT_EQ(m->groupStart(1), -1);
  EXPECT_EQ(m->expandReplacement(L"<\\2\\1>"), L"<y>");
  EXPECT_FALSE(m->findNext());
  EXPECT_EQ(m->getInput(), L"zy");
}

TEST(WideTest, SyntaxErrorReportPrintsTheWideTextAsUtf8) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(UPattern::compile(L"\u20ac)"));
  EXPECT_FALSE(UPattern::compile(L"(ab"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\xE2\x82\xAC)\n ^\nSyntax Error near here. Possible unescaped meta character.\n"
            "(ab\n  ^\nSyntax Error near here. \n"
            "(ab\n  ^\nSyntax Error near here. \n");
}

TEST(WideTest, NamedAndSharedPatterns) {
  ASSERT_TRUE(UPattern::defineName(L"num", L"\\d+"));
  EXPECT_TRUE(UPattern::matchText(L"v{num}", L"v12"));
  UPattern::clearNames();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(UPattern::matchText(L"v{num}", L"v12"));
  testing::internal::GetCapturedStderr();

  UPattern* shared = UPattern::compileShared(L"\\d+", 0);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(UPattern::compileShared(L"\\d+", IgnoreCase), shared);
  EXPECT_TRUE(shared->wholeMatch(L"12"));
  UPattern::clearShared();
}

TEST(WideTest, LiteralAndWholeLineFlags) {
  EXPECT_TRUE(UPattern::matchText(L"a.\u20ac", L"A.\u20ac", Literal | IgnoreCase));
  EXPECT_FALSE(UPattern::matchText(L"a.\u20ac", L"ab\u20ac", Literal));
  EXPECT_EQ(UPattern::compile(L"x", MultiLine)->getFlags(), static_cast<unsigned>(MultiLine));
  EXPECT_EQ(UPattern::compile(L"x\u20ac")->getText(), L"x\u20ac");
}

}  // namespace
}  // namespace fchba
