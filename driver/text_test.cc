#include "driver/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Widen, MakesOneSignExtendedCharacterPerByte) {
  EXPECT_EQ(Widen(""), L"");
  EXPECT_EQ(Widen("1077.2532"), L"1077.2532");
  std::wstring wide = Widen("\xE9");
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(static_cast<int>(wide[0]), -23);
  // A two-byte UTF-8 character stays two characters; NUL bytes are kept.
  wide = Widen(std::string("\xC3\xA9\0x", 4));
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(static_cast<int>(wide[0]), -61);
  EXPECT_EQ(static_cast<int>(wide[1]), -87);
  EXPECT_EQ(wide[2], L'\0');
  EXPECT_EQ(wide[3], L'x');
}

TEST(Narrow, GivesBackEveryByteThatWasWidened) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  EXPECT_EQ(Narrow(Widen(all)), all);
  EXPECT_EQ(Narrow(std::wstring(1, static_cast<wchar_t>(-23))), "\xE9");
  // Only the low 8 bits of a character are kept.
  EXPECT_EQ(Narrow(std::wstring(1, static_cast<wchar_t>(0x141))), "A");
}

TEST(WidenMultibyte, ConvertsAsciiOneForOne) {
  EXPECT_EQ(WidenMultibyte(""), L"");
  EXPECT_EQ(WidenMultibyte("FC-MODEL-A v.2.02 (x86)\n"), L"FC-MODEL-A v.2.02 (x86)\n");
  const char* raw = "ADAPTER-7";
  EXPECT_EQ(WidenMultibyte(raw), L"ADAPTER-7");
}

TEST(WidenMultibyte, CarriesUnconvertibleBytesSoNothingIsCutShort) {
  // The default locale converts no byte above 0x7F; each is kept as Widen
  // would keep it and the rest of the text follows.
  const std::string kCases[] = {"\xE9", "caf\xC3\xA9 ok", "\xFF\x80tail", "a\x80"};
  for (const std::string& text : kCases) {
    std::wstring wide = WidenMultibyte(text);
    EXPECT_EQ(wide.size(), text.size()) << text;
    EXPECT_EQ(Narrow(wide), text) << text;
  }
}

TEST(WidenMultibyte, StopsAtTheFirstNulByte) { EXPECT_EQ(WidenMultibyte(std::string("abc\0def", 7)), L"abc"); }

}  // namespace
