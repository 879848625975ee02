// Greedy loops of one character skip positions where what follows them has
// already failed in the same search. These tests hold the engine's results
// (match or not, and every group) against std::regex, whose ECMAScript
// grammar backtracks in the same order, over every short input from a small
// alphabet, so any position skipped wrongly shows up as a difference.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "regex/matcher.h"
#include "regex/nodes.h"
#include "regex/pattern.h"

namespace fchba {
namespace {

constexpr int kUnset = -1;

struct Outcome {
  bool matched = false;
  std::vector<std::pair<int, int>> groups;  // start and end, kUnset when not taking part
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  if (!outcome.matched) {
    *out << "no match";
    return;
  }
  *out << "match";
  for (auto [start, end] : outcome.groups) *out << " [" << start << "," << end << ")";
}

Outcome Ours(Pattern& pattern, const std::string& input, bool whole) {
  auto m = pattern.newMatcher(input);
  Outcome out;
  out.matched = whole ? m->wholeMatch() : m->findFirst();
  if (!out.matched) return out;
  for (int g = 0; g < static_cast<int>(m->groupTexts(true).size()); ++g) {
    if (m->groupStart(g) < 0 || m->groupEnd(g) < 0) out.groups.push_back({kUnset, kUnset});
    else out.groups.push_back({m->groupStart(g), m->groupEnd(g)});
  }
  return out;
}

Outcome Reference(const std::regex& re, const std::string& input, bool whole) {
  std::smatch found;
  Outcome out;
  out.matched = whole ? std::regex_match(input, found, re) : std::regex_search(input, found, re);
  if (!out.matched) return out;
  for (size_t g = 0; g < found.size(); ++g) {
    if (!found[g].matched) out.groups.push_back({kUnset, kUnset});
    else
      out.groups.push_back(
          {static_cast<int>(found.position(g)), static_cast<int>(found.position(g) + found.length(g))});
  }
  return out;
}

// Every text of length 0 to maxLength over alphabet.
std::vector<std::string> AllTexts(const std::string& alphabet, int maxLength) {
  std::vector<std::string> texts = {""};
  for (size_t from = 0; from < texts.size(); ++from) {
    if (static_cast<int>(texts[from].size()) == maxLength) continue;
    for (char c : alphabet) texts.push_back(texts[from] + c);
  }
  return texts;
}

void CompareOnAllTexts(const std::vector<const char*>& patterns, unsigned flags) {
  const std::vector<std::string> texts = AllTexts("ab,=", 6);
  for (const char* text : patterns) {
    SCOPED_TRACE(std::string("pattern ") + text);
    auto pattern = Pattern::compile(text, flags);
    ASSERT_TRUE(pattern);
    const std::regex re(text);
    for (const std::string& input : texts) {
      for (bool whole : {true, false}) {
        SCOPED_TRACE((whole ? "whole match of \"" : "search in \"") + input + "\"");
        ASSERT_EQ(Ours(*pattern, input, whole), Reference(re, input, whole));
      }
    }
  }
}

// Several loops in a row, as in the adapter query line: each loop's
// successor is tried many times from different paths.
const std::vector<const char*> kChainedLoops = {
    "(.+),.*a=(\\w{1,2}),.*b=(\\w+).*",
    ".*(a.*b).*",
    "(.*),(.*)=(.*)",
    "a.*b.*a.*b",
    "(a*)(.*)(b*),",
    "([^,]*),([ab]*)=(.+)",
    "(.*?),(.*)b",
    "(?:a.*|b.*),=",
    "(a.*)|(b.*),",
    "(?=.*b)(.*),",
    "(.{1,3})(.*)(.{2,})b",
};

TEST(GreedyLoopTest, ChainedLoopsAgreeWithBacktrackingReference) { CompareOnAllTexts(kChainedLoops, 0); }

TEST(GreedyLoopTest, ChainedLoopsUnderDotAllAgreeWithBacktrackingReference) {
  // No line terminator in the texts: "." means the same with DotAll.
  CompareOnAllTexts(kChainedLoops, DotAll);
}

// Under DotAll "." takes line terminators too, and a run of it is taken in
// one step; std::regex spells that "[\s\S]".
TEST(GreedyLoopTest, DotAllRunsCrossLineTerminators) {
  const std::vector<std::string> texts = AllTexts("a\n\r,", 6);
  for (auto [ours, theirs] :
       {std::pair{"(.*),(.+)", "([\\s\\S]*),([\\s\\S]+)"}, std::pair{".{2,}(a.*)\n", "[\\s\\S]{2,}(a[\\s\\S]*)\\n"}}) {
    SCOPED_TRACE(std::string("pattern ") + ours);
    auto pattern = Pattern::compile(ours, DotAll);
    ASSERT_TRUE(pattern);
    const std::regex re(theirs);
    for (const std::string& input : texts) {
      for (bool whole : {true, false}) {
        ASSERT_EQ(Ours(*pattern, input, whole), Reference(re, input, whole)) << (whole ? "whole" : "search");
      }
    }
  }
}

// Back references and group loops make the outcome after a loop depend on
// the path; such patterns keep the plain walk, with the same results.
TEST(GreedyLoopTest, PathDependentPatternsAgreeWithBacktrackingReference) {
  CompareOnAllTexts({"(a.*)b.*\\1", "(.*),\\1", "(a.*,)*b.*", "(.*=)+(.*),"}, 0);
}

TEST(GreedyLoopTest, LongQueryLineWithEveryLabelButAFailingValue) {
  auto pattern = Pattern::compile(
      "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),.*Firmware=(\\w+),"
      ".*Boot Code=(\\w+).*",
      DotAll);
  ASSERT_TRUE(pattern);
  std::string fields = "HBA=Adapter X, ";
  while (fields.size() < 10000) fields += "field=value, ";
  const std::string labels = "PCI ID=f100, VID=10df, SSID=f100, SVID=10df, ";

  auto failing = pattern->newMatcher(fields + labels + "Firmware=US2.01A12, Boot Code=UU503A8, Link=up");
  EXPECT_FALSE(failing->wholeMatch());

  // The same line with a word value matches, and the groups are the ones
  // the leftmost, greedy reading gives: group 1 runs to the last comma
  // before which the rest still matches.
  const std::string good = fields + labels + "Firmware=US201A12, Boot Code=UU503A8, Link=up";
  auto matching = pattern->newMatcher(good);
  ASSERT_TRUE(matching->wholeMatch());
  EXPECT_EQ(matching->groupText(1), fields.substr(4, fields.size() - 6));
  EXPECT_EQ(matching->groupTexts(false), (std::vector<std::string>{fields.substr(4, fields.size() - 6), "f100", "10df",
                                                                   "f100", "10df", "US201A12", "UU503A8"}));
}

TEST(GreedyLoopTest, MatcherReusedAcrossSearchesForgetsEarlierFailures) {
  auto pattern = Pattern::compile("(.*),(.*)=b");
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher("a,a=a,b=a");
  EXPECT_FALSE(m->wholeMatch());
  m->setInput("a,a=a,b=b");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), "a,a=a");
  EXPECT_EQ(m->groupText(2), "b");
  // Successive searches over one input each start afresh.
  m->setInput("x,=b y,=c z,=b");
  std::vector<std::string> found = m->findAll();
  EXPECT_EQ(found, (std::vector<std::string>{"x,=b y,=c z,=b"}));
}

}  // namespace
}  // namespace fchba
