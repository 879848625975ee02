// Text forms shared by the adapter model: the tidied attribute texts and
// the colon-separated World Wide Name.
#pragma once

#include <cstdint>
#include <string>

// Cuts everything after the last printable character (the exclamation
// mark to the closing brace) found from the second character on, keeps the
// first character in any case, and collapses every run of spaces to one.
// An empty text stays empty.
std::string TidyText(const std::string& text);

// The same in place on a NUL-terminated text; the bytes the text no longer
// uses, up to its old length, are cleared.
void TidyText(char* text);

// "20:00:00:E0:8B:01:02:03": the eight bytes in stored order.
std::string WwnText(const uint8_t (&wwn)[8]);
