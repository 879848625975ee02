/*
 * Checks that a huge range stays compact, that intervals merge on add and intersect correctly, and
 * that complement, case edits and single work across the bitmap and the intervals.
 */
#include "regex/char_set.h"

#include <gtest/gtest.h>

namespace fchba {
namespace {

TEST(CharSetTest, WideRangesAreHeldAsIntervals) {
  CharSet set;
  set.addRange(0, 0x7FFFFFFF);  // would take gigabytes one member at a time
  // 256 bitmap members plus 0x100..0x7FFFFFFF, which is 0x7FFFFF00 values, make 0x80000000.
  EXPECT_EQ(set.count(), 0x80000000u);
  EXPECT_TRUE(set.contains(0x7FFFFFFF));
  EXPECT_FALSE(set.contains(0x80000000u));
}

TEST(CharSetTest, IntervalsMergeAndIntersect) {
  CharSet a;
  a.addRange(0x300, 0x3FF);
  a.addRange(0x100, 0x1FF);
  a.addRange(0x200, 0x2FF);  // joins both neighbours
  a.add(0x500);
  // After merging, 0x100..0x3FF holds 0x300 values, and 0x500 adds one more.
  EXPECT_EQ(a.count(), 0x301u);
  CharSet b;
  b.addRange(0x180, 0x480);
  b.add(0x500);
  CharSet both = a;
  both.intersect(b);
  // The overlap 0x180..0x3FF plus the shared 0x500.
  EXPECT_EQ(both.count(), (0x3FFu - 0x180 + 1) + 1);
  EXPECT_TRUE(both.contains(0x500));
  EXPECT_FALSE(both.contains(0x17F));
  a.unite(b);
  EXPECT_TRUE(a.contains(0x480));
  // b ends at 0x480 and 0x500 does not touch it, so 0x481 stays out.
  EXPECT_FALSE(a.contains(0x481));
  uint32_t member = 0;
  EXPECT_FALSE(a.single(&member));
}

TEST(CharSetTest, ComplementAndCases) {
  CharSet set;
  set.add('a');
  set.add('Q');
  set.add(0x20AC);
  CharSet complement = set;
  complement.complementLow();
  // This is 256 minus 'a' and 'Q'; 0x20AC is dropped with the intervals.
  EXPECT_EQ(complement.count(), 254u);
  EXPECT_FALSE(complement.contains(0x20AC));
  CharSet cases = set;
  cases.addOtherCases();
  EXPECT_TRUE(cases.contains('A') && cases.contains('q'));
  CharSet lower = set;
  lower.lowerCase();
  EXPECT_TRUE(lower.contains('q'));
  EXPECT_FALSE(lower.contains('Q'));
  uint32_t member = 0;
  CharSet one;
  one.add(0x1F600);
  ASSERT_TRUE(one.single(&member));
  EXPECT_EQ(member, 0x1F600u);
}

}  // namespace
}  // namespace fchba
