// Compiling: the syntax-error report, flags, group numbering, named and
// shared patterns.
#include <gtest/gtest.h>

#include <string>

#include "regex/matcher.h"
#include "regex/pattern.h"

namespace fchba {
namespace {

// The report for a character that cannot stand where it was found, such as a quantifier with
// nothing to repeat or a stray closer.
constexpr const char* kMeta = "Syntax Error near here. Possible unescaped meta character.\n";
constexpr const char* kPlain = "Syntax Error near here. \n";

// Builds one report as it appears on standard error: the pattern line, then a caret after the
// given number of spaces, then the message. For example, Report("*a", 1, kMeta) gives "*a", then "
// ^", then the message.
std::string Report(const std::string& pattern, int spaces, const char* message) {
  return pattern + "\n" + std::string(spaces, ' ') + "^\n" + message;
}

// Concatenates n copies of a whole report, because a single failed compile prints its report once
// per enclosing group level.
std::string Times(int n, const std::string& text) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

struct ErrorCase {
  std::string pattern;
  std::string expected;  // the whole standard-error output
};

// Each case must both print exactly the expected text and return no pattern.
TEST(PatternTest, SyntaxErrorsAreReportedWithACaretAndFailTheCompile) {
  const std::vector<ErrorCase> cases = {
      {"*a", Report("*a", 1, kMeta)},
      {"?", Report("?", 1, kMeta)},
      {"a)", Report("a)", 1, kMeta)},
      {"a]", Report("a]", 1, kMeta)},
      {"a}", Report("a}", 1, kMeta)},
      {"a**", Report("a**", 2, kMeta)},
      {"a*?+", Report("a*?+", 3, kMeta)},
      {"a|b)", Report("a|b)", 3, kMeta)},
      {"\\", Report("\\", 1, kPlain)},
      {"a{1", Report("a{1", 1, kPlain)},
      {"a{1,x}", Report("a{1,x}", 1, kPlain)},
      {"a{x}", Report("a{x}", 1, kPlain)},    // "x" is too short a name
      {"{ab}", Report("{ab}", 1, kPlain)},    // nothing registered
      {"{1ab}", Report("{1ab}", 1, kPlain)},  // not a name
      {"\\Qab", Report("\\Qab", 3, kPlain)},
      {"\\07x", Report("\\07x", 1, kPlain)},
      {"\\08", Report("\\08", 1, kPlain)},
      {"\\p{Foo}", Report("\\p{Foo}", 1, kPlain)},
      {"\\p{lower}", Report("\\p{lower}", 1, kPlain)},
      {"[a-]", Report("[a-]", 3, kMeta)},
      {"[a-&]", Report("[a-&]", 3, kPlain)},
      {"[a&&b]", Report("[a&&b]", 3, kPlain)},
      {"[\\Q]", Report("[\\Q]", 2, kPlain)},
      {"[a-\\d]", Report("[a-\\d]", 4, kPlain)},
      {"[ab", Report("[ab", 2, kPlain)},
      // Each enclosing group level repeats the report with the same caret.
      {"(ab", Times(2, Report("(ab", 2, kPlain))},
      {"((a", Times(3, Report("((a", 2, kPlain))},
      {"(a|b", Times(2, Report("(a|b", 3, kPlain))},
      {"(a{1,x})", Times(2, Report("(a{1,x})", 1, kPlain))},
      {"(?x)", Times(2, Report("(?x)", 2, kPlain))},
      {"(?i-m-s)", Times(2, Report("(?i-m-s)", 5, kPlain))},
      {"(?<=ab", Times(2, Report("(?<=ab", 5, kPlain))},
      {"(?=a*+*)", Times(2, Report("(?=a*+*)", 6, kMeta))},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The capture is started before compile because the report is printed during compiling;
    // GetCapturedStderr ends each capture, so every case is checked on its own output.
    testing::internal::CaptureStderr();
    auto pattern = Pattern::compile(c.pattern);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    EXPECT_FALSE(pattern);
  }
}

// Some of these look malformed but are accepted without any report, for example "a{2,1}", "a{}",
// "[]" and "\\x4g".
TEST(PatternTest, ValidPatternsPrintNothing) {
  for (const char* text : {"", "a{2,1}", "a{}", "a{,3}", "(a)|(b)", "[-a]", "[a&b]", "\\11", "(?i)a(?-i:b)",
                           "(?<=a\\)b)c", "(?>a)", "[]", "[^]", "\\x4g"}) {
    SCOPED_TRACE(text);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Pattern::compile(text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

struct FlagCase {
  const char* pattern;
  unsigned flags;
  const char* input;
  bool matches;
};

// matchText compiles with the given flags and matches once. The two long cases differ only in a
// leading space, and that case fails, so the pattern is not searched for past the start of the
// input.
TEST(PatternTest, FlagsAndInlineFlags) {
  const std::vector<FlagCase> cases = {
      {"abc", IgnoreCase, "ABC", true},
      {"[a-c]+", IgnoreCase, "AbC", true},
      {"\\x41", IgnoreCase, "a", false},  // escaped characters keep their case
      {"\\x41", IgnoreCase, "A", true},
      {"(?i)ab", 0, "AB", true},
      {"a(?i)b", 0, "aB", true},
      {"a(?i)b", 0, "AB", false},
      {"(?i:a)b", 0, "Ab", true},
      {"(?i:a)b", 0, "AB", false},
      {"(?i)a(?-i)b", 0, "Ab", true},
      {"(?i)a(?-i)b", 0, "AB", false},
      {"(a(?i)b)c", 0, "aBc", true},
      {"(a(?i)b)c", 0, "aBC", false},  // the flag ends with its level
      {"(?-i)a", IgnoreCase, "A", false},
      {"(?s).", 0, "\n", true},
      {"(?s:.).", 0, "\n\n", false},
      {"(?d).", 0, "\r", true},
      {"(?m)a$\\n^b", 0, "a\nb", true},
      {"(?is)A.B", 0, "a\nb", true},
      {"a.b", Literal, "a.b", true},
      {"a.b", Literal, "axb", false},
      {"a.b", Literal | IgnoreCase, "A.B", true},
      {"(a", Literal, "(a", true},
      {"^a$", MultiLine, "a", true},
      {"Red Hat Enterprise Linux.*release 5.*", DotAll | MultiLine,
       "Red Hat Enterprise Linux Server release 5.4 (Tikanga)\n", true},
      {"Red Hat Enterprise Linux.*release 5.*", DotAll | MultiLine,
       " Red Hat Enterprise Linux Server release 5.4 (Tikanga)\n", false},
      {"SUSE Linux Enterprise Server 11.*", DotAll | MultiLine,
       "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 1\n", true},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " over " + c.input);
    EXPECT_EQ(Pattern::matchText(c.pattern, c.input, c.flags), c.matches);
  }
}

// getFlags returns only the flags passed to compile; the inline (?i) and (?s) leave it at
// MultiLine.
TEST(PatternTest, FlagsAndTextAreThoseGivenToCompile) {
  auto pattern = Pattern::compile("(?i)a(?s)b", MultiLine);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->getFlags(), static_cast<unsigned>(MultiLine));
  EXPECT_EQ(pattern->getText(), "(?i)a(?s)b");
}

// groupCount includes group 0, so "" gives 1 and "(a)|(b)" gives 3. hiddenCount counts (?:X) and
// (?flags:X) groups. A capture inside a lookahead still counts as a group, while (?>X) and a bare
// (?i) add nothing to either count.
TEST(PatternTest, GroupNumbering) {
  struct Case {
    const char* pattern;
    int groupCount;
    int hidden;
  } cases[] = {
      {"", 1, 0},           {"(a)|(b)", 3, 0}, {"(?:a)(b)", 2, 1},    {"(a|b|c)", 2, 0},
      {"(?=(a))(b)", 3, 0}, {"(?>a)", 1, 0},   {"(?i:a)(?:b)", 1, 2}, {"(?i)a", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto pattern = Pattern::compile(c.pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->groupCount(), c.groupCount);
    EXPECT_EQ(pattern->hiddenCount(), c.hidden);
  }
}

class NamedPatternTest : public testing::Test {
 protected:
  // The name tables are static per form, so they are cleared here; otherwise a name would carry
  // over into later tests.
  void TearDown() override {
    Pattern::clearNames();
    UPattern::clearNames();
  }
};

TEST_F(NamedPatternTest, ExpandsInPlaceWithItsOwnFlagsAndTheNextGroupNumbers) {
  ASSERT_TRUE(Pattern::defineName("num", "\\d+"));
  ASSERT_TRUE(Pattern::defineName("pair", "(\\w)=(\\w)"));
  ASSERT_TRUE(Pattern::defineName("ci", "ab", IgnoreCase));
  EXPECT_TRUE(Pattern::matchText("x{num}", "x12"));
  EXPECT_FALSE(Pattern::matchText("x{num}", "x"));
  // "{2}" is a quantifier on "a", while "{num}" is a reference, so "aa7" matches.
  EXPECT_TRUE(Pattern::matchText("a{2}{num}", "aa7"));
  // The IgnoreCase given to "ci" applies only to its own text; the following "c" stays case
  // sensitive.
  EXPECT_TRUE(Pattern::matchText("{ci}c", "ABc"));
  EXPECT_FALSE(Pattern::matchText("{ci}c", "ABC"));

  auto pattern = Pattern::compile("(a){pair}(b)");
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher("ax=yb");
  ASSERT_TRUE(m->wholeMatch());
  // The groups of "pair" take numbers 2 and 3 after (a), and (b) becomes 4. groupTexts(false)
  // lists groups from 1 without group 0.
  EXPECT_EQ(m->groupTexts(false), (std::vector<std::string>{"a", "x", "y", "b"}));
}

TEST_F(NamedPatternTest, AQuantifierAfterAReferenceIsASyntaxError) {
  ASSERT_TRUE(Pattern::defineName("num", "\\d+"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Pattern::compile("{num}+"));
  // The caret stands at column 5, right after "}", under the "+".
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Report("{num}+", 5, kMeta));
}

TEST_F(NamedPatternTest, ABadDefinitionIsRefusedAndKeepsTheOldOne) {
  ASSERT_TRUE(Pattern::defineName("word", "\\w+"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Pattern::defineName("word", "(a"));
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  // The failed redefinition leaves the earlier "\\w+" in place.
  EXPECT_TRUE(Pattern::matchText("{word}", "abc"));
}

TEST_F(NamedPatternTest, NamesAreSeparatePerFormAndClearable) {
  ASSERT_TRUE(Pattern::defineName("num", "\\d+"));
  testing::internal::CaptureStderr();
  // Only the narrow table holds "num", so the wide compile fails. The reports from both failures
  // are captured and then discarded.
  EXPECT_FALSE(UPattern::compile(L"{num}"));
  Pattern::clearNames();
  EXPECT_FALSE(Pattern::compile("{num}"));
  testing::internal::GetCapturedStderr();
}

TEST(SharedPatternTest, CachesByTextIncludingFailures) {
  Pattern* first = Pattern::compileShared("a.b", 0);
  ASSERT_NE(first, nullptr);
  // The cache key is the text alone, so a later request with other flags gets the first pattern,
  // which still has flags 0.
  EXPECT_EQ(Pattern::compileShared("a.b", DotAll | IgnoreCase), first);
  EXPECT_EQ(first->getFlags(), 0u);

  testing::internal::CaptureStderr();
  // The failure is cached too; the two copies of the report come from the single compile's one
  // group level, as with "(ab" above.
  EXPECT_EQ(Pattern::compileShared("(a"), nullptr);
  EXPECT_EQ(Pattern::compileShared("(a"), nullptr);
  // The failed compile ran once only.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Times(2, Report("(a", 1, kPlain)));

  Pattern::clearShared();
  // After clearShared, the same text compiles again with the new flags.
  Pattern* again = Pattern::compileShared("a.b", DotAll);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getFlags(), static_cast<unsigned>(DotAll));
  Pattern::clearShared();
}

}  // namespace
}  // namespace fchba

namespace fchba {
namespace {

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(PatternNestingTest, DeepButBoundedNestingCompilesAndMatches) {
  EXPECT_TRUE(Pattern::matchText(Repeat("(", 500) + "a" + Repeat(")", 500), "a"));
  EXPECT_TRUE(Pattern::matchText(Repeat("a|", 500) + "b", "b"));
  EXPECT_TRUE(Pattern::matchText(Repeat("[", 500) + "x" + Repeat("]", 500), "x"));
}

// Only a prefix of standard error is checked, which must be the pattern text itself; the caret and
// the number of repeats are not pinned down for such deep nesting.
TEST(PatternNestingTest, NestingBeyondTheLimitIsASyntaxErrorNotACrash) {
  for (const std::string& text :
       {Repeat("(", 1200) + "a" + Repeat(")", 1200), Repeat("a|", 100000) + "b",
        Repeat("[", 100000) + "x" + Repeat("]", 100000), Repeat("(?:", 1200) + Repeat(")", 1200)}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Pattern::compile(text));
    EXPECT_EQ(testing::internal::GetCapturedStderr().compare(0, text.size(), text), 0);
  }
}

// Each defineName succeeds on its own. Only compiling a reference into the aa and bb cycle fails,
// and it does so with a report instead of expanding without end.
TEST_F(NamedPatternTest, ACycleOfNamesFailsToCompile) {
  ASSERT_TRUE(Pattern::defineName("aa", "x"));
  ASSERT_TRUE(Pattern::defineName("bb", "{aa}"));
  ASSERT_TRUE(Pattern::defineName("aa", "{bb}"));  // now aa -> bb -> aa -> ...
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Pattern::compile("{aa}"));
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace fchba
