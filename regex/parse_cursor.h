// The parser's place in a pattern text, shared by the sequence parser and
// the escape and bracket-expression parser.
#pragma once

#include <string>

namespace fchba {

template <class Ch>
struct ParseCursor {
  const std::basic_string<Ch>* text;
  int pos = 0;  // index of the next character to read
  unsigned flags = 0;
  bool failed = false;
  // Groups, alternatives, bracket expressions and {name} expansions nest by
  // recursion; deeper nesting than kMaxDepth is a syntax error, so neither
  // a pattern nor a cycle of names can exhaust the stack.
  static constexpr int kMaxDepth = 1000;
  int depth = 0;

  int size() const { return static_cast<int>(text->size()); }
  bool atEnd() const { return pos >= size(); }
  // The character at pos + offset, or NUL outside the text.
  Ch peek(int offset = 0) const {
    int i = pos + offset;
    return (i >= 0 && i < size()) ? (*text)[i] : Ch(0);
  }
  Ch read() { return (*text)[pos++]; }

  // Prints the pattern, a caret under the character at pos - 1 and a
  // message chosen by that character on standard error; sets failed.
  void reportSyntaxError();
};

// Counts one level of nesting for as long as it lives.
template <class Ch>
class NestingLevel {
 public:
  explicit NestingLevel(ParseCursor<Ch>& cursor) : cursor_(cursor) { ++cursor_.depth; }
  ~NestingLevel() { --cursor_.depth; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  // False (after reporting) when the nesting is too deep.
  bool allowed() {
    if (cursor_.depth <= ParseCursor<Ch>::kMaxDepth) return true;
    cursor_.reportSyntaxError();
    return false;
  }

 private:
  ParseCursor<Ch>& cursor_;
};

}  // namespace fchba
