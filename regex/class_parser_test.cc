// Escapes, named classes and bracket expressions: which characters each
// one matches.
#include "regex/class_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "regex/pattern.h"

namespace fchba {
namespace {

// The byte values 0..255 that the one-character pattern matches.
std::string Members(const std::string& text, unsigned flags = 0) {
  // A compile failure gives "<error>", which no expected member list equals.
  auto pattern = Pattern::compile(text, flags);
  if (!pattern) return "<error>";
  std::string members;
  // Byte values are tried in ascending order, so expected lists are written in byte order: for
  // "\w", digits, then capitals, "_" and lower case.
  for (int c = 0; c < 256; ++c) {
    if (pattern->wholeMatch(std::string(1, static_cast<char>(c)))) members += static_cast<char>(c);
  }
  return members;
}

// Both ends are included: Range('a', 'c') is "abc".
std::string Range(int lo, int hi) {
  std::string out;
  for (int c = lo; c <= hi; ++c) out += static_cast<char>(c);
  return out;
}

// The complement within 0..255, kept in byte order like Members.
std::string AllBut(const std::string& excluded) {
  std::string out;
  for (int c = 0; c < 256; ++c) {
    if (excluded.find(static_cast<char>(c)) == std::string::npos) out += static_cast<char>(c);
  }
  return out;
}

struct SetCase {
  std::string pattern;
  unsigned flags;
  std::string members;
};

TEST(ClassParserTest, EscapesAndClassesHoldTheirMembers) {
  const std::string digits = "0123456789";
  const std::string upper = Range('A', 'Z'), lower = Range('a', 'z');
  // Each case pairs a pattern and flags with the exact bytes it matches. For example, "[c-a]"
  // wraps and gives 0..'a' plus 'c'..0xFF, and "[^a]" under IgnoreCase drops both cases.
  const std::vector<SetCase> cases = {
      {"\\d", 0, digits},
      {"\\D", 0, AllBut(digits)},
      {"\\s", 0, std::string("\t\n\f\r ", 5)},  // no vertical tab
      {"\\S", 0, AllBut(std::string("\t\n\f\r ", 5))},
      {"\\w", 0, digits + upper + "_" + lower},
      {"\\W", 0, AllBut(digits + upper + "_" + lower)},
      {"\\p{Lower}", 0, lower},
      {"\\p{Upper}", 0, upper},
      {"\\p{Alpha}", 0, upper + lower},
      {"\\p{Digit}", 0, digits},
      {"\\p{Alnum}", 0, digits + upper + lower},
      {"\\p{Punct}", 0, Range(0x21, 0x2F) + Range(0x3A, 0x40) + Range(0x5B, 0x60) + Range(0x7B, 0x7E)},
      {"\\p{Graph}", 0, Range(0x21, 0x7E)},
      {"\\p{Print}", 0, Range(0x21, 0x7E)},  // no space
      {"\\p{Blank}", 0, "\t "},
      {"\\p{Space}", 0, "\t\n\v\f\r "},
      {"\\p{Cntrl}", 0, Range(0, 0x1F) + "\x7F"},
      {"\\p{ASCII}", 0, Range(0, 0x7F)},
      {"\\p{XDigit}", 0, digits + "ABCDEFabcdef"},
      {"\\P{Digit}", 0, AllBut(digits)},
      {"\\t", 0, "\t"},
      {"\\n", 0, "\n"},
      {"\\r", 0, "\r"},
      {"\\f", 0, "\f"},
      {"\\a", 0, "\a"},
      {"\\e", 0, "\r"},  // carriage return, not escape
      {"\\.", 0, "."},
      {"\\[", 0, "["},
      {"\\\\", 0, "\\"},
      {"\\y", 0, "y"},
      {"\\x41", 0, "A"},
      {"\\xfF", 0, "\xFF"},
      {"\\0101", 0, "A"},
      {"\\012", 0, "\n"},
      {"\\0377", 0, "\xFF"},
      {"\\047", 0, "'"},
      {"[a-c]", 0, "abc"},
      {"[c-a]", 0, Range(0, 'a') + Range('c', 0xFF)},  // wraps through 0xFF
      {"[-a]", 0, "-a"},
      {"[a-c-e]", 0, "-abce"},
      {"[a&b]", 0, "&ab"},
      {"[a-z&&[^aeiou]]", 0, "bcdfghjklmnpqrstvwxyz"},
      {"[a-f&&[d-z]&&[^e]]", 0, "df"},
      {"[[ab][cd]]", 0, "abcd"},
      {"[\\D]", 0, AllBut(digits)},
      {"[\\x00-\\x1F]", 0, Range(0, 0x1F)},
      {"[\\x00]", 0, std::string(1, '\0')},
      {"[a-\\x7A]", 0, lower},
      {"[\\d.]", 0, "." + digits},
      {"[\\b]", 0, "b"},
      {"[^a]", 0, AllBut("a")},
      {"[^a]", IgnoreCase, AllBut("aA")},
      {"[^\\d]", 0, AllBut(digits)},
      {"[a^]", 0, "^a"},
      {"[]", 0, ""},
      {"[^]", 0, Range(0, 0xFF)},
      {"[A-C]", IgnoreCase, "ABCabc"},
      {"\\W", IgnoreCase, AllBut(digits + upper + "_" + lower)},
      {".", 0, AllBut("\n\r")},
      {".", DotAll, Range(0, 0xFF)},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Anything a case writes to stderr is captured and thrown away, so only mismatches show in the
    // output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Members(c.pattern, c.flags), c.members);
    testing::internal::GetCapturedStderr();
  }
}

TEST(ClassParserTest, OctalEscapesTakeAThirdDigitOnlyAfterZeroToThree) {
  // A first octal digit 4 allows only two digits: 047 is 39, "'", and the "7" is literal.
  EXPECT_TRUE(Pattern::matchText("\\0477", "'7"));
  // 040 is 32, a space, and the "0" that follows is literal.
  EXPECT_TRUE(Pattern::matchText("\\0400", " 0"));
  EXPECT_TRUE(Pattern::matchText("\\0101", "A"));
}

TEST(ClassParserTest, HexEscapeWithoutDigitsStandsForASpaceAndReadsNothing) {
  // "g" is not a hex digit, so "\x" reads nothing and stands for a space, and "4g" is then matched
  // literally.
  EXPECT_TRUE(Pattern::matchText("\\x4g", " 4g"));
  EXPECT_TRUE(Pattern::matchText("\\x", " "));
  // The "+" repeats that space.
  EXPECT_TRUE(Pattern::matchText("\\x+", "   "));
}

TEST(ClassParserTest, NulIsAnOrdinaryMember) {
  // NUL is reached through "\x00", through a raw NUL in a class, and through a negated class.
  EXPECT_TRUE(Pattern::matchText("a\\x00b", std::string("a\0b", 3)));
  EXPECT_TRUE(Pattern::matchText(std::string("[\0]", 3), std::string(1, '\0')));
  EXPECT_TRUE(Pattern::matchText("[^a]", std::string(1, '\0')));
}

TEST(ClassParserTest, SetOperations) {
  CharSet abc = classRange<char>('a', 'c');
  CharSet bcd = classRange<char>('b', 'd');
  EXPECT_EQ(classUnion(abc, bcd), classRange<char>('a', 'd'));
  EXPECT_EQ(classIntersection(abc, bcd), classRange<char>('b', 'c'));
  // 256 - 3 = 253.
  EXPECT_EQ(classComplement(abc, false).count(), 253u);
  // With ignoreCase, A, B and C are excluded too: 256 - 6 = 250.
  EXPECT_EQ(classComplement(abc, true).count(), 250u);
  // 0x63..0xFF and 0..0x61 give 157 + 98 = 255.
  EXPECT_EQ(classRange<char>('c', 'a').count(), 255u);
  // 0xFF..0 wraps to {0xFF, 0x00}.
  EXPECT_EQ(classRange<char>(0xFF, 0).count(), 2u);
}

}  // namespace
}  // namespace fchba
