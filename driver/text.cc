/*
 * Converts between byte strings and wide strings. Widen and Narrow map each byte to one
 * sign-extended wide character and back. WidenMultibyte uses the C library's locale conversion and
 * falls back to the Widen mapping for each byte it cannot convert. The UTF-8 helpers encode or
 * decode one code point at a time, so a caller walks a text by adding each returned length to
 * `at`.
 */
#include "driver/text.h"

#include <climits>
#include <cwchar>
#include <cwctype>

std::wstring Widen(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  // Going through signed char fixes the sign extension whether plain char is signed or not on the
  // platform.
  for (char byte : text) wide.push_back(static_cast<wchar_t>(static_cast<signed char>(byte)));
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  narrow.reserve(text.size());
  // Masking undoes Widen's sign extension: -23 has 0xE9 as its low byte, so the original byte
  // comes back.
  for (wchar_t ch : text) narrow.push_back(static_cast<char>(static_cast<unsigned>(ch) & 0xFFu));
  return narrow;
}

std::wstring WidenMultibyte(const char* text) {
  std::wstring wide;
  std::mbstate_t state{};
  const char* cursor = text;
  while (*cursor != '\0') {
    wchar_t ch = 0;
    size_t used = std::mbrtowc(&ch, cursor, MB_LEN_MAX, &state);
    // -1 means an invalid sequence and -2 an incomplete one; 0 (a NUL) is treated the same way, so
    // the cursor always advances.
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) {
      // Not convertible here: keep the byte as Widen would.
      wide.push_back(static_cast<wchar_t>(static_cast<signed char>(*cursor)));
      // After a failed conversion mbrtowc leaves the shift state unspecified, so it is reset
      // before the next byte.
      state = std::mbstate_t{};
      ++cursor;
      continue;
    }
    wide.push_back(ch);
    cursor += used;
  }
  return wide;
}

std::wstring UpperCase(const std::wstring& text) {
  std::wstring upper = text;
  for (wchar_t& ch : upper) ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
  return upper;
}

void AppendUtf8(char32_t ch, std::string* out) {
  if (ch < 0x80) {
    out->push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    // Two bytes carry 11 bits; for example, U+00E9 gives 0xC3 0xA9.
    out->push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

size_t DecodeUtf8(const std::string& text, size_t at, char32_t* ch) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // Continuation bytes, 0xC0, 0xC1 and leads above 0xF4 get length 0, since they cannot begin a
  // valid shortest-form sequence.
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: for length 3, 0x7F >> 3 = 0x0F leaves four bits.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // kSmallest rejects overlong forms; for example, E0 80 80 decodes to 0, below 0x800, so it
  // returns 0.
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *ch = value;
  return length;
}

size_t DecodeUtf8OrLatin1(const std::string& text, size_t at, char32_t* ch) {
  size_t used = DecodeUtf8(text, at, ch);
  if (used != 0) return used;
  *ch = static_cast<unsigned char>(text[at]);
  return 1;
}
