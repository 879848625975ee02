#include "driver/versions.h"

#include <gtest/gtest.h>

#include "driver/base_component.h"

namespace {

struct VersionCase {
  const wchar_t* offered;
  const wchar_t* active;
  int expected;
  const wchar_t* action;  // what every vendor component records for it
};

const VersionCase kVersionCases[] = {
    {L"1.10", L"1.9", 1, L"upgrade"},  // numeric, not textual
    {L"1.9", L"1.10", -1, L"downgrade"},
    {L"2.02", L"2.2", 0, L"rewrite"},  // leading zeros
    {L"007", L"7", 0, L"rewrite"},
    {L"1.2", L"1.2.0", -1, L"downgrade"},  // a further part counts
    {L"1.2.0", L"1.2", 1, L"upgrade"},
    {L"5.", L"5", 0, L"rewrite"},   // trailing separator adds nothing
    {L"5..", L"5", 1, L"upgrade"},  // the empty middle part does
    {L"", L"1.0", -1, L"downgrade"},
    {L"", L"", 0, L"rewrite"},
    {L"3.00.15", L"", 1, L"upgrade"},
    {L"2.1a", L"2.1b", -1, L"downgrade"},  // textual parts give -1 or 1
    {L"2.1b", L"2.1a", 1, L"upgrade"},
    {L"2.1z", L"2.1a", 1, L"upgrade"},    // never a larger magnitude
    {L"1. 2", L"1.2", -1, L"downgrade"},  // a blank makes a part textual
    {L"1.+2", L"1.2", -1, L"downgrade"},  // so does a plus sign
    {L"1.a", L"1.1", 1, L"upgrade"},      // 'a' sorts after '1'
    // Numbers of any length compare by value, without overflow.
    {L"99999999999999999999999", L"99999999999999999999998", 1, L"upgrade"},
    {L"2147483648", L"2147483647", 1, L"upgrade"},
    {L"0000000000000000000001", L"1", 0, L"rewrite"},
    {L"10000000000", L"9999999999", 1, L"upgrade"},
    {L"4294967297", L"1", 1, L"upgrade"},
    {L"1.90", L"1.90", 0, L"rewrite"},
    {L"\x0663", L"3", 1, L"upgrade"},  // only ASCII digits are numeric
};

TEST(CompareVersions, TableOfPairsAndTheirActions) {
  for (const VersionCase& c : kVersionCases) {
    SCOPED_TRACE(testing::Message() << "offered '" << c.offered << "' active '" << c.active << "'");
    int result = CompareVersionTexts(c.offered, c.active);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(ActionForComparison(result), c.action);
  }
}

TEST(CompareVersions, ActionWordsOfOtherResultsAreUnknown) {
  EXPECT_EQ(ActionForComparison(2), L"unknown");
  EXPECT_EQ(ActionForComparison(-7), L"unknown");
}

TEST(SplitVersion, KeepsInnerAndLeadingEmptyPartsButNoTrailingOne) {
  using Parts = std::vector<std::wstring>;
  EXPECT_EQ(SplitVersion(L"1.2.3", L'.'), (Parts{L"1", L"2", L"3"}));
  EXPECT_EQ(SplitVersion(L"1..3", L'.'), (Parts{L"1", L"", L"3"}));
  EXPECT_EQ(SplitVersion(L".5", L'.'), (Parts{L"", L"5"}));
  EXPECT_EQ(SplitVersion(L"5.", L'.'), (Parts{L"5"}));
  EXPECT_EQ(SplitVersion(L"", L'.'), Parts{});
  EXPECT_EQ(SplitVersion(L".", L'.'), (Parts{L""}));
}

TEST(UpperCaseCopy, ChangesOnlyLettersAToZ) {
  EXPECT_EQ(CBaseCmp::UpperCaseCopy(L"1077.2532.abcd"), L"1077.2532.ABCD");
  EXPECT_EQ(CBaseCmp::UpperCaseCopy(L"\x00e9z"), L"\x00e9Z");
}

}  // namespace
