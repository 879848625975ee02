// Version texts: splitting and comparing (see versions.h).
#include "driver/versions.h"

#include "regex/pattern.h"

std::vector<std::wstring> SplitVersion(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  // Each separator closes a part. When the text ends in a separator, start reaches the size, so no
  // trailing empty part is added.
  for (size_t found = text.find(separator, start); found != std::wstring::npos; found = text.find(separator, start)) {
    parts.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

namespace {

bool IsNumericPart(const std::wstring& part) { return fchba::UPattern::matchText(L"\\d+", part, 0); }

// Compares two runs of ASCII digits by value, whatever their length.
int CompareDecimal(const std::wstring& first, const std::wstring& second) {
  // Skipping leading zeros makes "007" and "7" the same view. An all-zero part becomes empty and
  // equals any other all-zero part.
  size_t a = first.find_first_not_of(L'0');
  size_t b = second.find_first_not_of(L'0');
  std::wstring_view x = a == std::wstring::npos ? std::wstring_view() : std::wstring_view(first).substr(a);
  std::wstring_view y = b == std::wstring::npos ? std::wstring_view() : std::wstring_view(second).substr(b);
  // With zeros stripped, the longer run is the larger number, so values past any integer type
  // compare without overflow. At equal length, comparing digit codes gives numeric order.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  int order = x.compare(y);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int CompareVersionTexts(const std::wstring& first, const std::wstring& second) {
  std::vector<std::wstring> a = SplitVersion(first, L'.');
  std::vector<std::wstring> b = SplitVersion(second, L'.');
  for (size_t i = 0; i < a.size(); ++i) {
    // First still has a part that second lacks, so first is newer, even when that part is empty
    // ("5.." against "5").
    if (i >= b.size()) return 1;
    int order;
    if (IsNumericPart(a[i]) && IsNumericPart(b[i])) {
      order = CompareDecimal(a[i], b[i]);
    } else {
      // A textual difference is reported by its sign only, the same on
      // every platform.
      int raw = a[i].compare(b[i]);
      order = raw < 0 ? -1 : (raw > 0 ? 1 : 0);
    }
    if (order != 0) return order;
  }
  // Every part of first matched, so a longer second makes first older.
  return b.size() > a.size() ? -1 : 0;
}

std::wstring ActionForComparison(int comparison) {
  switch (comparison) {
    case 0: return L"rewrite";
    case 1: return L"upgrade";
    case -1: return L"downgrade";
    default: return L"unknown";
  }
}
