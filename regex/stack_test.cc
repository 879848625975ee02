// Long inputs: single-character repetitions run as loops, and every other
// recursion stops cleanly at the stack floor instead of overflowing.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "regex/matcher.h"
#include "regex/pattern.h"

namespace fchba {
namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, while GCC defines __SANITIZE_ADDRESS__;
// either one selects the smaller kBig.
#define FCHBA_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(FCHBA_UNDER_ASAN)
constexpr size_t kBig = 4u << 20;  // sanitizer builds run several times slower
#else
constexpr size_t kBig = 16u << 20;
#endif

// Seven capture groups, each separated by a greedy ".*", so a long first field forces backtracking
// over the whole text.
constexpr const char* kQueryLine =
    "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),.*Firmware=(\\w+),"
    ".*Boot Code=(\\w+).*";

TEST(StackTest, VersionPatternOverAHugeText) {
  auto pattern = Pattern::compile(".*(\\d+\\.\\d+\\.\\d+\\.\\d+).*", DotAll);
  ASSERT_TRUE(pattern);
  auto m = pattern->newMatcher(std::string(kBig, 'x') + " 3.0.2.4 build\n" + std::string(kBig, 'y'));
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), "3.0.2.4");

  m->setInput("release 10.2.3.4 " + std::string(kBig, '\n'));
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), "0.2.3.4");

  // There is no dot in the input, so the match fails, and the greedy loops must give that answer
  // without overflowing the stack.
  m->setInput(std::string(kBig, '7'));
  EXPECT_FALSE(m->wholeMatch());
}

TEST(StackTest, DigitsOverAHugeText) {
  std::string digits(kBig, '5');
  EXPECT_TRUE(Pattern::matchText("\\d+", digits));
  EXPECT_FALSE(Pattern::matchText("\\d+", digits + "a"));
  EXPECT_EQ(Pattern::findAllText("\\d+", "a" + digits + "b").at(0).size(), kBig);
  EXPECT_TRUE(Pattern::matchText("\\d+?", digits));
  // The possessive "\\d*+" takes every digit and never gives one back, so nothing is left for the
  // final "5".
  EXPECT_FALSE(Pattern::matchText("\\d*+5", digits));
}

TEST(StackTest, QueryLineWithAHugeAdapterName) {
  auto pattern = Pattern::compile(kQueryLine, DotAll);
  ASSERT_TRUE(pattern);
  std::string name = "LPX" + std::string(kBig, 'N');
  auto m = pattern->newMatcher("HBA=" + name +
                               ", PCI ID=f100, VID=10df, SSID=f100, SVID=10df, Firmware=US201, Boot Code=UU503\n");
  ASSERT_TRUE(m->wholeMatch());
  EXPECT_EQ(m->groupText(1), name);
  // Index 6 of groupTexts(false) is group 7, the last field of the line.
  EXPECT_EQ(m->groupTexts(false).at(6), "UU503");
}

// A group loop recurses once per iteration: over a few MiB it either
// matches or gives up cleanly.
TEST(StackTest, GroupLoopsOverAHugeTextEndCleanly) {
  // 2^21 copies of "ab" make 4 MiB. Because recursion may stop at the floor and report no match,
  // the results are checked only when a match is reported.
  std::string pairs;
  for (size_t i = 0; i < (2u << 20); ++i) pairs += "ab";
  for (const char* text : {"(ab)*c", "(a|b)*c", "(?:ab)+c", "(ab)*?c", "(ab)*+c", "(?:a|b)+"}) {
    SCOPED_TRACE(text);
    auto pattern = Pattern::compile(text);
    ASSERT_TRUE(pattern);
    for (const std::string& input : {pairs, pairs + "c"}) {
      auto m = pattern->newMatcher(input);
      if (m->wholeMatch()) {
        EXPECT_EQ(m->groupEnd(0), static_cast<int>(input.size()));
      }
      if (m->findFirst()) {
        EXPECT_GE(m->groupStart(0), 0);
      }
    }
  }
}

TEST(StackTest, GroupLoopsOfOrdinarySizeStillMatch) {
  std::string pairs;
  for (int i = 0; i < 2000; ++i) pairs += "ab";
  EXPECT_TRUE(Pattern::matchText("(ab)*c", pairs + "c"));
  EXPECT_TRUE(Pattern::matchText("(a|b)*c", pairs + "c"));
  EXPECT_FALSE(Pattern::matchText("(a|b)*c", pairs + "d"));
}

// Bit 0 of the result records the short input matching and bit 1 the 2 MiB input matching, which
// may fail at the floor.
void* MatchOnSmallStack(void* result) {
  std::string pairs;
  for (int i = 0; i < (1 << 20); ++i) pairs += "ab";
  bool matched = Pattern::matchText("(a|b)*c", pairs + "c");
  bool small = Pattern::matchText("(a|b)*c", "ababc");
  *static_cast<int*>(result) = (small ? 1 : 0) + (matched ? 2 : 0);
  return nullptr;
}

TEST(StackTest, EachThreadUsesItsOwnStackBounds) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // With a 1 MiB stack, which is more than twice kStackReserve, the floor of this thread is its
  // low end plus 256 KiB.
  pthread_attr_setstacksize(&attr, 1u << 20);
  pthread_t thread;
  int result = -1;
  ASSERT_EQ(pthread_create(&thread, &attr, MatchOnSmallStack, &result), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // Bit 1 is not checked, because on this small stack the long input may give up at the floor.
  EXPECT_EQ(result & 1, 1);  // the short input matched; the long one did not crash
}

}  // namespace
}  // namespace fchba
