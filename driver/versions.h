// Version texts: dot-separated parts, compared numerically where both parts
// are plain numbers and textually elsewhere.
#pragma once

#include <string>
#include <vector>

// Splits at every separator. Empty parts between separators and before a
// leading one stay; nothing is added after a trailing separator, and the
// empty text has no parts.
std::vector<std::wstring> SplitVersion(const std::wstring& text, wchar_t separator);

// 1 when first is newer, -1 when older, 0 when equal. Numeric parts compare
// by value at any length; a textual difference gives -1 or 1 by the order of
// the character codes; a further part, even an empty one, counts as newer.
int CompareVersionTexts(const std::wstring& first, const std::wstring& second);

// The action word for a comparison of (offered, active): "rewrite",
// "upgrade", "downgrade", or "unknown" for any other value.
std::wstring ActionForComparison(int comparison);
