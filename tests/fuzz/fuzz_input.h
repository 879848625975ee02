// Helpers that cut one fuzz input into the pieces a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fchba::fuzz {

// The input cut at every NUL byte into at most `count` pieces; the last
// piece keeps any further NUL bytes. Missing pieces are empty.
inline std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> pieces;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (pieces.size() + 1 < count) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) break;
    pieces.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(start <= input.size() ? input.substr(start) : std::string());
  pieces.resize(count);
  return pieces;
}

// Bytes as wide characters: a byte below 0x80 is that character; a byte at
// or above 0x80 takes the next four bytes as the raw 32-bit value, so every
// wchar_t value (negative ones, surrogates, values above 0x10FFFF) occurs.
inline std::wstring WideFromBytes(const std::string& bytes) {
  std::wstring wide;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80 || i + 4 >= bytes.size()) {
      wide += static_cast<wchar_t>(byte);
      continue;
    }
    uint32_t value = 0;
    for (int k = 1; k <= 4; ++k) value = (value << 8) | static_cast<unsigned char>(bytes[i + k]);
    wide += static_cast<wchar_t>(static_cast<int32_t>(value));
    i += 4;
  }
  return wide;
}

}  // namespace fchba::fuzz
