// Copies between fixed-size character slots that never overflow and are
// always NUL-terminated, whatever the source holds.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Copies at most `sourceSize` bytes of `source`, stopping at its NUL, into
// `destination` of `destinationSize` bytes; the text is cut to fit.
inline void CopyBounded(char* destination, size_t destinationSize, const char* source, size_t sourceSize) {
  if (destinationSize == 0) return;
  size_t length = strnlen(source, sourceSize);
  if (length > destinationSize - 1) length = destinationSize - 1;
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

// The text of a character field that may lack its NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
