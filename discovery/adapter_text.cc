/*
 * Tidies attribute texts and formats World Wide Names; the in-place TidyText works on a copy and
 * writes the shorter result back over the old bytes.
 */
#include "discovery/adapter_text.h"

#include <cstdio>
#include <cstring>

std::string TidyText(const std::string& text) {
  if (text.empty()) return text;
  size_t keep = 1;  // the first character is never cut
  // Scans from the last character back to the second. If none there lies in 33..125, keep stays 1:
  // "~~~" becomes "~" and "  " becomes " ".
  for (size_t position = text.size() - 1; position >= 1; --position) {
    auto byte = static_cast<unsigned char>(text[position]);
    if (byte >= 33 && byte <= 125) {
      keep = position + 1;
      break;
    }
  }
  std::string tidied(1, text[0]);
  for (size_t position = 1; position < keep; ++position) {
    if (text[position] == ' ' && text[position - 1] == ' ') continue;
    tidied += text[position];
  }
  return tidied;
}

void TidyText(char* text) {
  size_t oldLength = std::strlen(text);
  std::string tidied = TidyText(std::string(text, oldLength));
  std::memset(text, 0, oldLength);
  std::memcpy(text, tidied.data(), tidied.size());
}

std::string WwnText(const uint8_t (&wwn)[8]) {
  // Eight two-digit bytes and seven colons take 23 characters, so 24 bytes fit the text exactly,
  // NUL included.
  char text[24];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4],
                wwn[5], wwn[6], wwn[7]);
  return text;
}
