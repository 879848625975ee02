// Matching behaviour of the node graph, through whole-input matches and
// searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regex/matcher.h"
#include "regex/nodes.h"
#include "regex/pattern.h"

namespace fchba {
namespace {

// kWhole runs wholeMatch, so the entire input must match; kFind runs findFirst, which accepts the
// first match found anywhere in the input.
enum Mode { kWhole, kFind };

// One row of a table: the pattern is compiled with flags and run in mode over input, and found
// must equal matches. An empty groups list checks only the outcome, as in the case "a.c" over
// "a-c".
struct MatchCase {
  const char* pattern;
  // Bitwise OR of pattern flags such as UnixLines, DotAll, MultiLine or Literal, passed to
  // Pattern::compile; 0 means none.
  unsigned flags;
  Mode mode;
  std::string input;
  bool matches;
  // Group texts from 0 when it matches; a group that did not take part is
  // written as "<unset>".
  std::vector<std::string> groups;
};

// Collects one text per group index, from 0 up to the size of groupTexts(true). For "(a)|(b)" over
// "b" it gives {"b", "<unset>", "b"}.
std::vector<std::string> Groups(const Matcher& m) {
  std::vector<std::string> texts;
  for (int g = 0; g < static_cast<int>(m.groupTexts(true).size()); ++g) {
    // A negative start or end marks a group that took no part in the match; groupText is read only
    // for groups with both bounds set.
    texts.push_back(m.groupStart(g) < 0 || m.groupEnd(g) < 0 ? "<unset>" : m.groupText(g));
  }
  return texts;
}

// Runs every case in the table, and SCOPED_TRACE labels each failure with its pattern and input.
void Check(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " over \"" + c.input + "\"");
    auto pattern = Pattern::compile(c.pattern, c.flags);
    // ASSERT_TRUE returns from Check, so a pattern that fails to compile skips the rest of its
    // table.
    ASSERT_TRUE(pattern);
    auto m = pattern->newMatcher(c.input);
    bool found = c.mode == kWhole ? m->wholeMatch() : m->findFirst();
    EXPECT_EQ(found, c.matches);
    // Groups are compared only when a match was both found and expected; a wrong outcome has
    // already been reported by the line above.
    if (found && c.matches && !c.groups.empty()) {
      EXPECT_EQ(Groups(*m), c.groups);
    }
  }
}

// Basic nodes: literals, dot, alternation and quotes. By default "." rejects both "\n" and "\r".
// Under UnixLines it accepts "\r" but not "\n", and DotAll together with UnixLines also accepts
// "\n". Inside \Q...\E the dot is literal.
TEST(NodesTest, Constructs) {
  Check({
      {"", 0, kWhole, "", true, {""}},
      {"", 0, kWhole, "a", false, {}},
      {"abc", 0, kWhole, "abc", true, {"abc"}},
      {"abc", 0, kWhole, "abd", false, {}},
      {"a.c", 0, kWhole, "a-c", true, {}},
      {"a.c", 0, kWhole, "a\nc", false, {}},
      {"a.c", 0, kWhole, "a\rc", false, {}},
      {"a.c", UnixLines, kWhole, "a\rc", true, {}},
      {"a.c", UnixLines, kWhole, "a\nc", false, {}},
      {"a.c", DotAll | UnixLines, kWhole, "a\nc", true, {}},
      {"a", 0, kWhole, "ab", false, {}},
      {"a", 0, kFind, "ab", true, {"a"}},
      {"b", 0, kFind, "aab", true, {"b"}},
      {"x", 0, kFind, "", false, {}},
      {"a|b|c", 0, kWhole, "c", true, {"c"}},
      {"(a|b|c)d", 0, kWhole, "cd", true, {"cd", "c"}},
      {"(a|b|c)d", 0, kWhole, "cx", false, {}},
      {"(a)|(b)", 0, kWhole, "b", true, {"b", "<unset>", "b"}},
      {"ab|cd", 0, kFind, "xxcd", true, {"cd"}},
      {"(?:ab|cd)e", 0, kWhole, "cde", true, {"cde"}},
      {"\\Qa.b\\E", 0, kWhole, "a.b", true, {}},
      {"\\Qa.b\\E", 0, kWhole, "axb", false, {}},
      {"\\Qa\\.b\\E", 0, kWhole, "a.b", true, {}},
      {"(?i)\\QaB\\E", 0, kFind, "xxAbc", true, {"Ab"}},
      {"(?i)\\QaB\\Ec", 0, kFind, "xxAbc", true, {"Abc"}},
      {"\\Qab\\E+", 0, kWhole, "ababab", true, {}},
  });
}

// Greedy, lazy and possessive repetition. "a*+a" fails on "aaa" because the possessive loop keeps
// all three a's and gives none back. When the maximum is below the minimum, the cases expect
// exactly the minimum count: "x{3,1}" takes "xxx" but not "xx". "a{}" matches only the empty
// input.
TEST(NodesTest, QuantifierKinds) {
  Check({
      {"a*", 0, kFind, "aaa", true, {"aaa"}},
      {"a*?", 0, kFind, "aaa", true, {""}},
      {"a+?", 0, kFind, "aaa", true, {"a"}},
      {"a*+a", 0, kFind, "aaa", false, {}},
      {"a*a", 0, kWhole, "aaa", true, {}},
      {"a*?b", 0, kWhole, "aab", true, {}},
      {"a?", 0, kWhole, "", true, {}},
      {"a?", 0, kWhole, "aa", false, {}},
      {"a{2}", 0, kWhole, "aa", true, {}},
      {"a{2}", 0, kWhole, "aaa", false, {}},
      {"a{2,1}", 0, kWhole, "aa", true, {}},
      {"x{3,1}", 0, kWhole, "xxx", true, {}},
      {"x{3,1}", 0, kWhole, "xx", false, {}},
      {"a{}", 0, kWhole, "", true, {}},
      {"a{}", 0, kWhole, "a", false, {}},
      {"a{,3}", 0, kWhole, "aaa", true, {}},
      {"a{,3}", 0, kWhole, "aaaa", false, {}},
      {"a{2,}", 0, kWhole, "aaaaa", true, {}},
      {"a{2,}", 0, kWhole, "a", false, {}},
      // Brace numbers saturate at the unbounded value instead of wrapping.
      {"a{0,99999999999}", 0, kWhole, "aaaa", true, {}},
      {"a{4294967297}", 0, kWhole, "a", false, {}},
      {"a{4294967297,}", 0, kWhole, "a", false, {}},
      {"a{2,3}?", 0, kFind, "aaaa", true, {"aa"}},
      {"a{2,3}+a", 0, kWhole, "aaaa", true, {}},
      {"a{2,3}+a", 0, kWhole, "aaa", false, {}},
      {"(?:ab)+", 0, kWhole, "ababab", true, {}},
      {"(?:ab)+?", 0, kFind, "ababab", true, {"ab"}},
      {"\\d+x", 0, kWhole, "123x", true, {}},
      {"[ab]*c", 0, kWhole, "ababc", true, {}},
      {"\\Qab\\E*c", 0, kWhole, "ababc", true, {}},
      {"\\Qab\\E*?ab", 0, kWhole, "abab", true, {}},
      {"\\Qab\\E*+ab", 0, kWhole, "abab", false, {}},
      // An occurrence that consumes nothing ends the repetition.
      {"^*a", 0, kWhole, "a", true, {}},
      {"\\b*a", 0, kWhole, "a", true, {}},
      {"(a?)\\1*b", 0, kWhole, "b", true, {}},
      {"\\Q\\E*a", 0, kWhole, "a", true, {}},
      {"(?:a?)*b", 0, kWhole, "aab", true, {}},
      // Case-insensitive single characters and classes repeat as loops too.
      {"(?i)a+", 0, kWhole, "aAa", true, {}},
      {"(?i)[a-c]+", 0, kWhole, "AbC", true, {}},
  });
}

// A capture inside a loop keeps the text of its last iteration that set it. "(ab)*" over "ababx"
// finds "abab" with group 1 "ab". "(a*)*" over "aaa" leaves group 1 empty, because the last
// iteration consumed nothing. In "(a(b)?)+" over "aba", group 2 keeps "b" from an earlier
// iteration. The atomic group in "(?>a|ab)c" does not retry "ab", so "abc" fails.
TEST(NodesTest, GroupLoopsAndCaptures) {
  Check({
      {"(a|ab)(c|bcd)(d*)", 0, kWhole, "abcd", true, {"abcd", "a", "bcd", ""}},
      {"(ab)*", 0, kFind, "ababx", true, {"abab", "ab"}},
      {"(a)*", 0, kWhole, "b", false, {}},
      {"(a)*", 0, kWhole, "", true, {"", "<unset>"}},
      {"(a*)*", 0, kWhole, "aaa", true, {"aaa", ""}},
      {"(a*)+", 0, kWhole, "aaa", true, {"aaa", ""}},
      {"(a)*+a", 0, kFind, "aaa", false, {}},
      {"(?>a*)a", 0, kFind, "aaa", false, {}},
      {"(?>a|ab)c", 0, kWhole, "abc", false, {}},
      {"(a|ab)c", 0, kWhole, "abc", true, {"abc", "ab"}},
      {"(ab){2}", 0, kWhole, "abab", true, {"abab", "ab"}},
      {"(ab){2}", 0, kWhole, "ab", false, {}},
      {"(ab){2,3}", 0, kWhole, "ababab", true, {}},
      {"(ab){2,3}", 0, kWhole, "abababab", false, {}},
      {"(a|b)*?b", 0, kFind, "aab", true, {"aab", "a"}},
      {"(a|b)*?c", 0, kWhole, "abc", true, {"abc", "b"}},
      {"(a|b)*+b", 0, kWhole, "aab", false, {}},
      {"(a|b)*+c", 0, kWhole, "abc", true, {"abc", "b"}},
      {"((a)|b)+", 0, kWhole, "ab", true, {"ab", "b", "a"}},
      {"(x)?y", 0, kWhole, "y", true, {"y", "<unset>"}},
      {"(a(b)?)+", 0, kWhole, "aba", true, {"aba", "a", "b"}},
      {"((ab)*c)*", 0, kWhole, "ababcc", true, {"ababcc", "c", "ab"}},
  });
}

// Without MultiLine, "$" matches only at the very end, so "a$" fails on "a\n". "\Z" allows one
// trailing terminator ("\n", "\r" or "\r\n") but not "\n\n". "\b" counts only letters as word
// characters, so "1\ba" matches "1a". "\G" anchors at the position where the search began.
TEST(NodesTest, AnchorsAndBoundaries) {
  Check({
      {"^a", 0, kFind, "ba", false, {}},
      {"^b", MultiLine, kFind, "a\nb", true, {"b"}},
      {"^b", MultiLine, kFind, "a\rb", true, {"b"}},
      {"a$", 0, kFind, "a", true, {}},
      {"a$", 0, kFind, "a\n", false, {}},
      {"a$", MultiLine, kFind, "a\nb", true, {}},
      {"a\\Z", 0, kFind, "a", true, {}},
      {"a\\Z", 0, kFind, "a\n", true, {"a"}},
      {"a\\Z", 0, kFind, "a\r", true, {}},
      {"a\\Z", 0, kFind, "a\r\n", true, {}},
      {"a\\Z", 0, kFind, "a\n\n", false, {}},
      {"a\\z", 0, kFind, "a\n", false, {}},
      {"\\Aa", 0, kFind, "ba", false, {}},
      {"\\bfoo\\b", 0, kFind, "a foo.", true, {"foo"}},
      {"\\bfoo\\b", 0, kFind, "afoo", false, {}},
      {"1\\ba", 0, kFind, "1a", true, {}},  // digits are not letters here
      {"1\\b ", 0, kFind, "1 ", false, {}},
      {"a\\b", 0, kFind, "a", true, {}},  // both succeed at the end
      {"a\\B", 0, kFind, "a", true, {}},
      {"a\\Bb", 0, kFind, "ab", true, {}},
      {"1\\B ", 0, kFind, "1 ", true, {}},
      {"\\Ga", 0, kFind, "ba", false, {}},
      {"\\Ga", 0, kFind, "ab", true, {}},
  });
}

// A capture made inside a lookahead persists after it, so "(?=(a))a" sets group 1. A lookbehind
// node holds plain literal text, so its body is compared character for character rather than
// compiled.
TEST(NodesTest, Lookaround) {
  Check({
      {"a(?=b)", 0, kFind, "acab", true, {"a"}},
      {"a(?!b)", 0, kFind, "abac", true, {"a"}},
      {"(?=(a))a", 0, kWhole, "a", true, {"a", "a"}},
      {"(?<=ab)c", 0, kFind, "abc", true, {"c"}},
      {"(?<=ab)c", 0, kFind, "xbc", false, {}},
      {"(?<!ab)c", 0, kFind, "abcxc", true, {"c"}},
      {"(?<!ab)c", 0, kFind, "c", true, {}},
      {"(?<=\\d)x", 0, kFind, "1x", false, {}},  // the letter d, not a digit
      {"(?<=\\d)x", 0, kFind, "dx", true, {}},
      {"(?i)(?<=ab)c", 0, kFind, "ABc", false, {}},  // always case-sensitive
      {"(?=a|b)\\w", 0, kWhole, "b", true, {}},
  });
}

// A reference to a group that took no part matches the empty string: "(x)?y\1" accepts "y".
// Judging by the cases, "\11" with no group 11 also matches nothing, so "(a)\11" accepts just "a".
TEST(NodesTest, BackReferences) {
  Check({
      {"(a)\\1", 0, kWhole, "aa", true, {}},
      {"(a)\\1", 0, kWhole, "ab", false, {}},
      {"(a?)b\\1", 0, kWhole, "b", true, {}},
      {"(x)?y\\1", 0, kWhole, "y", true, {}},
      {"\\11", 0, kWhole, "", true, {}},  // group 11 does not exist
      {"(a)\\11", 0, kWhole, "a", true, {}},
      {"(a)\\1{2}", 0, kWhole, "aaa", true, {}},
      {"(?i)(a)\\1", 0, kWhole, "aA", false, {}},  // exact even under IgnoreCase
      {"(\\w+) \\1", 0, kFind, "say hello hello", true, {"hello hello", "hello"}},
  });
}

// The alternation's own dump does not follow its successor; instead each branch, "one" and "two",
// prints the shared rest of the pattern, so the tail, lookahead and end nodes appear twice.
// Characters print as hex codes, classes print their member count and inversion flag, and an
// unbounded maximum prints as 2147483647.
TEST(NodesTest, DumpPrintsTheGraph) {
  auto pattern = Pattern::compile("a[bc]*?(d|\\w)(?=x)$");
  ASSERT_TRUE(pattern);
  // Capture must start before dump, which writes straight to standard output.
  testing::internal::CaptureStdout();
  pattern->dump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Pattern(a[bc]*?(d|\\w)(?=x)$):\n"
            "  NFAStartNode\n"
            "  NFASubStartNode\n"
            "  NFACharNode(0x61)\n"
            "  NFALazyQuantifierNode(min=0, max=2147483647)\n"
            "    inner\n"
            "      NFAClassNode(2 vals, inv=false)\n"
            "      NFAAcceptNode\n"
            "  NFAOrNode\n"
            "    one\n"
            "      NFAGroupHeadNode(gi=1)\n"
            "      NFACharNode(0x64)\n"
            "      NFAAcceptNode\n"
            "      NFAAcceptNode\n"
            "      NFAGroupTailNode(gi=1)\n"
            "      NFALookAheadNode(pos=true)\n"
            "        NFASubStartNode\n"
            "        NFACharNode(0x78)\n"
            "        NFAAcceptNode\n"
            "      NFAEndOfInputNode(term=false)\n"
            "      NFAEndNode\n"
            "    two\n"
            "      NFAGroupHeadNode(gi=1)\n"
            "      NFAClassNode(63 vals, inv=false)\n"
            "      NFAAcceptNode\n"
            "      NFAAcceptNode\n"
            "      NFAGroupTailNode(gi=1)\n"
            "      NFALookAheadNode(pos=true)\n"
            "        NFASubStartNode\n"
            "        NFACharNode(0x78)\n"
            "        NFAAcceptNode\n"
            "      NFAEndOfInputNode(term=false)\n"
            "      NFAEndNode\n");
}

// Covers the remaining kinds. The expected text shows a positive lookbehind with an empty string
// placed ahead of the first character, a lazy group loop printed as type=reluctant, and the atomic
// group (?>z) printed as a possessive quantifier with min=1 and max=1.
TEST(NodesTest, DumpOfTheOtherNodeKinds) {
  // The case-insensitive class [y] prints no line of its own.
  auto pattern = Pattern::compile("(?i)x[y]\\Qq\\E(?<!ab)(a)+?\\1\\b\\Z\\G^(?>z)");
  // Under Literal, the whole pattern "a.b" becomes a single quote node, with no sub-start node
  // before it.
  auto literal = Pattern::compile("a.b", Literal);
  ASSERT_TRUE(pattern && literal);
  // Both dumps go into one capture and are compared as a single concatenated text.
  testing::internal::CaptureStdout();
  pattern->dump();
  literal->dump();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Pattern((?i)x[y]\\Qq\\E(?<!ab)(a)+?\\1\\b\\Z\\G^(?>z)):\n"
            "  NFAStartNode\n"
            "  NFASubStartNode\n"
            "  NFALookBehindNode(str=, pos=true)\n"
            "  NFACICharNode(0x78)\n"
            "  NFACIQuoteNode(q)\n"
            "  NFALookBehindNode(str=ab, pos=false)\n"
            "  NFAGroupLoopPrologueNode(gi=1)\n"
            "  NFAGroupLoopNode(gi=1, min=1, max=2147483647, type=reluctant)\n"
            "  NFAReferenceNode(gi=1)\n"
            "  NFAWordBoundaryNode(pos=true)\n"
            "  NFAEndOfInputNode(term=true)\n"
            "  NFAEndOfMatchNode\n"
            "  NFAStartOfInputNode\n"
            "  NFAPossessiveQuantifierNode(min=1, max=1)\n"
            "    inner\n"
            "      NFASubStartNode\n"
            "      NFACICharNode(0x7A)\n"
            "      NFAAcceptNode\n"
            "  NFAEndNode\n"
            "Pattern(a.b):\n"
            "  NFAStartNode\n"
            "  NFAQuoteNode(a.b)\n"
            "  NFAEndNode\n");
}

// Because the set ignores duplicates, a node reached along several paths counts once, so the size
// equals the number of distinct nodes.
TEST(NodesTest, CollectNodesReachesEveryNodeOnce) {
  auto pattern = Pattern::compile("(a|b)*c");
  ASSERT_TRUE(pattern);
  std::set<const NFANode*> nodes;
  // Starting from the head, collectNodes walks the chain in a loop and lets each node's sub-graphs
  // collect themselves.
  pattern->head()->collectNodes(nodes);
  // start, sub-start, prologue, loop, or, 2 heads, a, b, 2 accepts, shared
  // accept, tail, c, end
  EXPECT_EQ(nodes.size(), 15u);
}

}  // namespace
}  // namespace fchba
