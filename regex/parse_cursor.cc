/*
 * Reports a syntax error for both character widths: prints the pattern and a caret under the last
 * character read, then sets failed so parsing stops.
 */
#include "regex/parse_cursor.h"

#include <cstdio>

#include "regex/char_traits.h"

namespace fchba {

template <class Ch>
void ParseCursor<Ch>::reportSyntaxError() {
  int at = pos - 1;
  Ch c = peek(-1);
  std::string shown = RegexTraits<Ch>::printable(*text);
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fprintf(stderr, "\n%*c^\n", at, ' ');
  // Quantifiers and closers cannot stand alone, so the message hints at escaping them.
  bool meta = c == Ch(')') || c == Ch('*') || c == Ch('+') || c == Ch('?') || c == Ch(']') || c == Ch('}');
  std::fputs(meta ? "Syntax Error near here. Possible unescaped meta character.\n" : "Syntax Error near here. \n",
             stderr);
  failed = true;
}

template struct ParseCursor<char>;
template struct ParseCursor<wchar_t>;

}  // namespace fchba
