#include "driver/text.h"

#include <climits>
#include <cwchar>
#include <cwctype>

std::wstring Widen(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (char byte : text) wide.push_back(static_cast<wchar_t>(static_cast<signed char>(byte)));
  return wide;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  narrow.reserve(text.size());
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
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) {
      // Not convertible here: keep the byte as Widen would.
      wide.push_back(static_cast<wchar_t>(static_cast<signed char>(*cursor)));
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
