// Conversions between narrow texts (bytes, as files, commands and
// libraries deliver them) and the wide texts that hold versions,
// identifiers and actions.
#pragma once

#include <cstddef>
#include <string>

// Each byte becomes one wide character, sign-extended (0xE9 becomes -23).
std::wstring Widen(const std::string& text);

// Each wide character becomes its low 8 bits, so Narrow(Widen(t)) == t.
std::string Narrow(const std::wstring& text);

// Converts a NUL-terminated text with the default locale's multibyte
// conversion. A byte that the locale does not convert is carried over as
// Widen would carry it, so nothing is cut short and Narrow gives the bytes
// back.
std::wstring WidenMultibyte(const char* text);
inline std::wstring WidenMultibyte(const std::string& text) { return WidenMultibyte(text.c_str()); }

// The text with every character replaced by its towupper form. The program
// selects no locale, so only the letters a to z change.
std::wstring UpperCase(const std::wstring& text);

// Appends the character as UTF-8.
void AppendUtf8(char32_t ch, std::string* out);

// Decodes one UTF-8 character at `at`; 0 when the bytes there are not a
// well-formed, shortest-form sequence.
size_t DecodeUtf8(const std::string& text, size_t at, char32_t* ch);

// Decodes the character at `at` from text that may not be UTF-8: a
// well-formed sequence as DecodeUtf8 does, any other byte as the Latin-1
// character of its value. Returns the bytes used (at least 1).
size_t DecodeUtf8OrLatin1(const std::string& text, size_t at, char32_t* ch);
