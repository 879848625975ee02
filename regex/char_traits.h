// What differs between the narrow (byte) and the wide (wchar_t) engine.
#pragma once

#include <cstdint>
#include <string>

namespace fchba {

template <class Ch>
struct RegexTraits;

template <>
struct RegexTraits<char> {
  static constexpr bool kWide = false;
  static constexpr const char* kNodeSuffix = "Node";
  static uint32_t code(char c) { return static_cast<unsigned char>(c); }
  // Pattern texts appear in the syntax-error report as they are.
  static std::string printable(const std::string& text) { return text; }
};

template <>
struct RegexTraits<wchar_t> {
  static constexpr bool kWide = true;
  static constexpr const char* kNodeSuffix = "UNode";
  static uint32_t code(wchar_t c) { return static_cast<uint32_t>(c); }
  // Wide texts are printed as UTF-8; a value that is no code point becomes "?".
  static std::string printable(const std::wstring& text);
};

// Only A to Z fold, the way the default locale's case mapping does.
template <class Ch>
inline Ch LowerAscii(Ch c) {
  return (c >= Ch('A') && c <= Ch('Z')) ? Ch(c - Ch('A') + Ch('a')) : c;
}

template <class Ch>
inline bool IsAsciiLetter(Ch c) {
  return (c >= Ch('a') && c <= Ch('z')) || (c >= Ch('A') && c <= Ch('Z'));
}

template <class Ch>
inline bool IsAsciiDigit(Ch c) {
  return c >= Ch('0') && c <= Ch('9');
}

}  // namespace fchba
