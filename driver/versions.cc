// TEMPORARY PLACEHOLDER: CompareVersions compares whole texts until the
// part-by-part comparison on the wide regular-expression engine replaces
// this file.
#include <cwchar>
#include <cwctype>

#include "driver/base_component.h"

int CBaseCmp::CompareVersions(std::wstring first, std::wstring second) {
  int order = std::wcscmp(first.c_str(), second.c_str());
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::wstring CBaseCmp::UpperCaseCopy(const std::wstring& text) {
  std::wstring upper = text;
  for (wchar_t& ch : upper) ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
  return upper;
}
