// Matcher operations, the pattern's text-level operations and the calls
// the components make.
#include "regex/matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/pattern.h"

namespace fchba {
namespace {

using Texts = std::vector<std::string>;

// The constructor sets every capturing group to 0..0, so each one reads as empty text before any
// search.
TEST(MatcherTest, ANewMatcherReportsEmptyGroupsAtZero) {
  auto pattern = Pattern::compile("(a)(b)");
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher("ab");
  EXPECT_EQ(m->groupStart(0), 0);
  EXPECT_EQ(m->groupEnd(2), 0);
  EXPECT_EQ(m->groupText(0), "");
  EXPECT_EQ(m->getInput(), "ab");
}

// The optional group 1 takes no part, so it reports -1 and empty text, the same as the indices
// outside 0..1.
TEST(MatcherTest, GroupsThatDidNotTakePartOrDoNotExist) {
  auto pattern = Pattern::compile("(x)?y");
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher("y");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupTexts(false), Texts{""});
  EXPECT_EQ(m->groupTexts(true), (Texts{"y", ""}));
  EXPECT_EQ(m->groupStart(1), -1);
  for (int g : {-1, 2, 5}) {
    EXPECT_EQ(m->groupStart(g), -1);
    EXPECT_EQ(m->groupEnd(g), -1);
    EXPECT_EQ(m->groupText(g), "");
  }
}

// wholeMatch sets group 0's start to 0 before searching; on failure it clears only group 0's end
// and the other groups.
TEST(MatcherTest, AFailedWholeMatchLeavesOnlyTheStartOfGroupZero) {
  auto pattern = Pattern::compile("(a)b");
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher("ac");
  EXPECT_FALSE(m->wholeMatch());
  EXPECT_EQ(m->groupStart(0), 0);
  EXPECT_EQ(m->groupEnd(0), -1);
  EXPECT_EQ(m->groupStart(1), -1);
  EXPECT_EQ(m->groupText(1), "");
}

struct FindCase {
  const char* pattern;
  std::string input;
  Texts matches;
};

TEST(MatcherTest, FindAllMovesPastEmptyMatchesAndNeverMatchesAtTheEnd) {
  // Traces: a* over baa finds the empty match at 0, then aa from 1 to 3; the next search would
  // start at 3, the end of the input, so none is made. a|ab keeps the first branch that succeeds.
  // \G ties each search to the previous end, so a matches at 0, then a at 1, then b fails.
  const std::vector<FindCase> cases = {
      {"a*", "baa", {"", "aa"}},
      {"a*", "", {""}},
      {"x", "", {}},
      {"a*", "b", {""}},
      {"\\d+", "a12b3", {"12", "3"}},
      {"a|ab", "abab", {"a", "a"}},
      {"\\b", "ab cd", {"", "", "", ""}},  // the last at the end, found by a search from 4
      {"\\Ga", "aab", {"a", "a"}},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " over " + c.input);
    auto pattern = Pattern::compile(c.pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->findAllIn(c.input), c.matches);
    EXPECT_EQ(Pattern::findAllText(c.pattern, c.input), c.matches);
  }
}

// Once findNext fails, exhausted_ keeps it failing; restart and setInput clear it, and the next
// call searches from 0.
TEST(MatcherTest, FindNextKeepsFailingAfterTheLastMatchUntilRestart) {
  auto pattern = Pattern::compile("\\d");
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher("1a2");
  ASSERT_TRUE(m->findNext());
  EXPECT_EQ(m->groupStart(0), 0);
  ASSERT_TRUE(m->findNext());
  EXPECT_EQ(m->groupStart(0), 2);
  EXPECT_FALSE(m->findNext());
  EXPECT_FALSE(m->findNext());
  EXPECT_FALSE(m->findNext());
  m->restart();
  ASSERT_TRUE(m->findNext());
  EXPECT_EQ(m->groupText(0), "1");
  m->setInput("x9");
  ASSERT_TRUE(m->findNext());
  EXPECT_EQ(m->groupStart(0), 1);
  ASSERT_TRUE(m->findFirst());
  EXPECT_EQ(m->groupText(0), "9");
}

struct ReplaceCase {
  const char* pattern;
  std::string input;
  std::string replacement;
  std::string expected;
};

TEST(MatcherTest, ReplaceInExpandsGroupReferences) {
  // The digits after a backslash form one group number: 01 is group 1, while 9 and the long
  // clamped run name no group and add nothing. x* over ab matches empty at 0 and 1 but not at 2,
  // which gives -a-b.
  const std::vector<ReplaceCase> cases = {
      {"(\\w+)-(\\w+)", "ab-cd", "\\2-\\1", "cd-ab"},
      {"b", "abc", "X", "aXc"},
      {"b", "xyz", "X", "xyz"},
      {"b", "abc", "a\\", "aa\\c"},
      {"b", "abc", "\\x", "axc"},
      {"b", "abc", "\\\\", "a\\c"},
      {"(b)", "abc", "\\1\\1", "abbc"},
      {"(b)", "abc", "[\\9]", "a[]c"},  // no such group
      {"(b)", "abc", "\\01", "abc"},    // digits read as one number
      {"(b)", "abc", "\\99999999999999999999", "ac"},
      {"x*", "ab", "-", "-a-b"},  // empty matches, never at the very end
      {"a*", "baa", "<\\0>", "<>b<aa>"},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " over " + c.input + " with " + c.replacement);
    EXPECT_EQ(Pattern::replaceText(c.pattern, c.input, c.replacement), c.expected);
  }
}

// A pattern that does not compile yields the empty text; stderr is captured and dropped around the
// call.
TEST(MatcherTest, ReplaceTextWithABadPatternGivesTheEmptyText) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Pattern::replaceText("(a", "abc", "x"), "");
  testing::internal::GetCapturedStderr();
}

// limit caps the number of splits: 0 sets no cap, 2 makes at most two splits, and a negative value
// leaves the input whole.
struct SplitCase {
  const char* pattern;
  std::string input;
  bool keepEmpty;
  int limit;
  Texts pieces;
};

TEST(MatcherTest, SplitIn) {
  // Empty pieces are dropped unless keepEmpty is set, and a trailing empty piece is dropped either
  // way. With keepEmpty, x* over ab yields an empty piece before a, while an empty input yields no
  // pieces at all.
  const std::vector<SplitCase> cases = {
      {",", "a,,b,", false, 0, {"a", "b"}},
      {",", "a,,b,", true, 0, {"a", "", "b"}},
      {",", ",a", true, 0, {"", "a"}},
      {",", ",a", false, 0, {"a"}},
      {",", "a,b,c,d", false, 2, {"a", "b", "c,d"}},
      {",", "a,b", false, 1, {"a", "b"}},
      {",", "a,b,c", false, -1, {"a,b,c"}},  // a negative limit is no licence to split
      {",", "", true, 0, {}},
      {"x*", "ab", false, 0, {"ab"}},  // empty matches are skipped
      {"x*", "ab", true, 0, {"", "a", "b"}},
      {"\\s+", "one  two\tthree", false, 0, {"one", "two", "three"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " over " + c.input);
    EXPECT_EQ(Pattern::splitText(c.pattern, c.input, c.keepEmpty, c.limit), c.pieces);
  }
}

// The index is zero-based, and the pair holds the text and its start; a missing match, a negative
// index or a bad pattern give the empty text and -1.
TEST(MatcherTest, FindNthText) {
  EXPECT_EQ(Pattern::findNthText("\\d", "a1b2", 0), std::make_pair(std::string("1"), 1));
  EXPECT_EQ(Pattern::findNthText("\\d", "a1b2", 1), std::make_pair(std::string("2"), 3));
  EXPECT_EQ(Pattern::findNthText("\\d", "a1b2", 2), std::make_pair(std::string(), -1));
  EXPECT_EQ(Pattern::findNthText("\\d", "a1b2", -1), std::make_pair(std::string(), -1));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Pattern::findNthText("(", "a1b2", 0), std::make_pair(std::string(), -1));
  testing::internal::GetCapturedStderr();
}

// Each call stands alone: the failed wholeMatch on 77 does not affect the findAllIn, replaceIn and
// splitIn calls that follow.
TEST(MatcherTest, PatternOperationsShareTheOwnMatcher) {
  auto pattern = Pattern::compile("(\\d)");
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(pattern->wholeMatch("7"));
  EXPECT_FALSE(pattern->wholeMatch("77"));
  EXPECT_EQ(pattern->findAllIn("1x2"), (Texts{"1", "2"}));
  EXPECT_EQ(pattern->replaceIn("1x2", "<\\1>"), "<1>x<2>");
  EXPECT_EQ(pattern->splitIn("a1b", false, 0), (Texts{"a", "b"}));
}

// Each field is captured as a run of one to four word characters, except the last two, which take
// any number; the .* between fields skips whatever lies in between.
constexpr const char* kQueryLine =
    "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),.*Firmware=(\\w+),"
    ".*Boot Code=(\\w+).*";

// DotAll lets the final .* cover the trailing newline. The greedy (.+) backs off to the comma
// before PCI ID, so group 1 keeps the Port field. Without the SVID field, or with no field names
// at all, there is no whole match.
TEST(MatcherTest, QueryLineOfTheFlashTool) {
  auto pattern = Pattern::compile(kQueryLine, DotAll);
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher(
      "HBA=LPX-2002-M8, Port=2, PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=US201A12, "
      "Boot Code=UU503A8, Extra=1\n");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupTexts(false),
            (Texts{"LPX-2002-M8, Port=2", "f100", "10df", "f100", "10df", "US201A12", "UU503A8"}));

  m->setInput("HBA=OCe-X1, PCI ID=0710, VID=19a2, SSID=e602, SVID=10df, Firmware=4, Boot Code=7.01");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), "OCe-X1");
  EXPECT_EQ(m->groupText(6), "4");

  m->setInput("HBA=LPX-2002, PCI ID=f100, VID=10df, SSID=f100, Firmware=2.01, Boot Code=5.03");  // no SVID
  EXPECT_FALSE(m->wholeMatch());
  m->setInput("Adapter LPX-2002 firmware 2.01");
  EXPECT_FALSE(m->wholeMatch());
}

}  // namespace
}  // namespace fchba
