#include "discovery/adapter_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TidyText, CutsTrailingNoiseAndCollapsesSpaces) {
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"two  words   ", "two words"},
      {" ", " "},
      {"  ", " "},
      {"", ""},
      {"x", "x"},
      {"1.00~", "1.00"},  // a trailing tilde is cut
      {"v2\t\r\n", "v2"},
      {"A   ", "A"},
      {"~~~", "~"},  // the first character always stays
      {"  lead", " lead"},
      {"a \x80\xff", "a"},  // bytes of 128 and above are noise
      {"a}b{", "a}b{"},
      {"QX 2562 \x7f", "QX 2562"},
  };
  for (const Case& c : cases) EXPECT_EQ(TidyText(c.in), c.out) << "[" << c.in << "]";
}

TEST(TidyText, InPlaceClearsTheBytesItNoLongerUses) {
  char text[16];
  std::memset(text, '#', sizeof text);
  std::strcpy(text, "ab  c   ");
  TidyText(text);
  EXPECT_STREQ(text, "ab c");
  for (size_t i = 4; i < 8; ++i) EXPECT_EQ(text[i], '\0') << i;
  EXPECT_EQ(text[9], '#');  // beyond the old text: untouched
}

TEST(WwnText, UpperCaseBytesInStoredOrder) {
  const uint8_t wwn[8] = {0x20, 0x00, 0x00, 0xe0, 0x8b, 0x01, 0x02, 0x03};
  EXPECT_EQ(WwnText(wwn), "20:00:00:E0:8B:01:02:03");
}

}  // namespace
