// Conversions between narrow texts (bytes, as files, commands and
// libraries deliver them) and the wide texts that hold versions,
// identifiers and actions.
#pragma once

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
