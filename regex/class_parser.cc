/*
 * Turns escapes, named classes and bracket expressions into CharSet values for both character
 * widths. parseClass reads a bracket expression one character at a time. It calls parseEscape for
 * backslashes and itself for nested brackets, and joins the parts with CharSet union, intersection
 * and the 0..255 complement. Errors go through the cursor. An error that ends the expression also
 * moves pos to the end of the pattern, so every enclosing loop stops. The templates are
 * instantiated for char and wchar_t at the end.
 */
#include "regex/class_parser.h"

#include <cstring>

#include "regex/char_traits.h"
#include "regex/flags.h"

namespace fchba {
namespace {

constexpr const char* kDigits = "0123456789";
constexpr const char* kSpaces = " \t\r\n\f";
constexpr const char* kWord = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
constexpr const char* kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr const char* kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kAlpha = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Bytes are cast to unsigned char, so a member above 0x7F is added as 0x80..0xFF.
CharSet Of(const char* members) {
  CharSet set;
  for (const char* p = members; *p; ++p) set.add(static_cast<unsigned char>(*p));
  return set;
}

CharSet OfRange(uint32_t lo, uint32_t hi) {
  CharSet set;
  set.addRange(lo, hi);
  return set;
}

// These are the four printable ASCII runs that are neither letters, digits nor space.
CharSet Punctuation() {
  CharSet set;
  set.addRange(0x21, 0x2F);
  set.addRange(0x3A, 0x40);
  set.addRange(0x5B, 0x60);
  set.addRange(0x7B, 0x7E);
  return set;
}

template <class Ch>
int HexValue(Ch c) {
  if (c >= Ch('0') && c <= Ch('9')) return c - Ch('0');
  if (c >= Ch('a') && c <= Ch('f')) return c - Ch('a') + 10;
  if (c >= Ch('A') && c <= Ch('F')) return c - Ch('A') + 10;
  return -1;
}

template <class Ch>
bool IsOctal(Ch c, Ch highest) {
  return c >= Ch('0') && c <= highest;
}

template <class Ch>
CharSet ParseOctal(ParseCursor<Ch>& cursor) {
  Ch d1 = cursor.peek(0), d2 = cursor.peek(1), d3 = cursor.peek(2);
  uint32_t value;
  if (IsOctal(d1, Ch('3')) && IsOctal(d2, Ch('7'))) {
    value = 8 * (d1 - Ch('0')) + (d2 - Ch('0'));
    cursor.pos += 2;
    if (IsOctal(d3, Ch('7'))) {
      value = 8 * value + (d3 - Ch('0'));
      cursor.pos += 1;
    }
  } else if (IsOctal(d1, Ch('7')) && IsOctal(d2, Ch('7'))) {
    value = 8 * (d1 - Ch('0')) + (d2 - Ch('0'));
    cursor.pos += 2;
  } else {
    cursor.reportSyntaxError();
    return CharSet();
  }
  return OfRange(value, value);
}

// Two hex digits; in the wide form four digits are tried first. Anything
// else stands for a space and nothing is read.
template <class Ch>
CharSet ParseHex(ParseCursor<Ch>& cursor) {
  // four stays true only while each position is inside the text and holds a hex digit, and nothing
  // is consumed unless all four do. Example: "\x20AC" gives 0x20AC.
  if constexpr (RegexTraits<Ch>::kWide) {
    uint32_t value = 0;
    bool four = true;
    for (int i = 0; i < 4 && four; ++i) {
      int digit = HexValue(cursor.peek(i));
      four = cursor.pos + i < cursor.size() && digit >= 0;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    if (four) {
      cursor.pos += 4;
      return OfRange(value, value);
    }
  }
  int high = HexValue(cursor.peek(0)), low = HexValue(cursor.peek(1));
  // The position check keeps the second digit inside the text; "41" gives 4*16+1 = 65.
  if (cursor.pos + 1 < cursor.size() && high >= 0 && low >= 0) {
    cursor.pos += 2;
    uint32_t value = static_cast<uint32_t>(high * 16 + low);
    return OfRange(value, value);
  }
  return Of(" ");
}

template <class Ch>
bool NameAt(const ParseCursor<Ch>& cursor, const char* name) {
  // The length check keeps every peek inside the text, and pos is not moved.
  int length = static_cast<int>(std::strlen(name));
  if (cursor.pos + length > cursor.size()) return false;
  for (int i = 0; i < length; ++i) {
    if (cursor.peek(i) != Ch(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

CharSet classUnion(const CharSet& a, const CharSet& b) {
  CharSet result = a;
  result.unite(b);
  return result;
}

CharSet classIntersection(const CharSet& a, const CharSet& b) {
  CharSet result = a;
  result.intersect(b);
  return result;
}

CharSet classComplement(const CharSet& set, bool ignoreCase) {
  CharSet result = set;
  // Adding the other case before complementing excludes both cases: {a,b,c} grows to six members,
  // and the complement keeps 250.
  if (ignoreCase) result.addOtherCases();
  result.complementLow();
  return result;
}

// A wide range whose end is below its start wraps through 0xFF to 0x00 when
// it starts at or below 0xFF, so it holds the same values as in the narrow
// form (0..255 is also the universe of the wide complement). One that
// starts above 0xFF is empty: 32-bit code points have no natural end to
// wrap at, and an empty set never matches more than the pattern wrote.
template <class Ch>
CharSet classRange(uint32_t lo, uint32_t hi) {
  // Example: 'c'..'a' (0x63..0x61) gives 0x63..0xFF plus 0x00..0x61, which is 157 + 98 = 255
  // members; 0xFF..0x00 gives two.
  CharSet set;
  if (lo <= hi) {
    set.addRange(lo, hi);
  } else if (lo <= 0xFF) {
    set.addRange(lo, 0xFF);
    set.addRange(0, hi);
  }
  return set;
}

template <class Ch>
CharSet parsePosixName(ParseCursor<Ch>& cursor) {
  // Names include their braces and are tried in table order, and the first one found at pos is
  // consumed; the table is built once.
  static const struct {
    const char* name;
    CharSet (*members)();
  } kNames[] = {
      {"{Lower}", [] { return Of(kLower); }},
      {"{Upper}", [] { return Of(kUpper); }},
      {"{Alpha}", [] { return Of(kAlpha); }},
      {"{Digit}", [] { return Of(kDigits); }},
      {"{Alnum}", [] { return Of(kAlnum); }},
      {"{Punct}", [] { return Punctuation(); }},
      {"{Graph}", [] { return OfRange(0x21, 0x7E); }},
      {"{Print}", [] { return OfRange(0x21, 0x7E); }},
      {"{Blank}", [] { return Of(" \t"); }},
      {"{Space}", [] { return Of(" \t\n\v\f\r"); }},
      {"{Cntrl}", [] { return classUnion(OfRange(0x00, 0x1F), OfRange(0x7F, 0x7F)); }},
      {"{ASCII}", [] { return OfRange(0x00, 0x7F); }},
      {"{XDigit}", [] { return Of("abcdefABCDEF0123456789"); }},
  };
  for (const auto& entry : kNames) {
    if (NameAt(cursor, entry.name)) {
      cursor.pos += static_cast<int>(std::strlen(entry.name));
      return entry.members();
    }
  }
  cursor.reportSyntaxError();
  return CharSet();
}

template <class Ch>
EscapeSet parseEscape(ParseCursor<Ch>& cursor) {
  // Built once on the first call and copied into each result.
  static const CharSet kDigitSet = Of(kDigits), kSpaceSet = Of(kSpaces), kWordSet = Of(kWord);
  EscapeSet result;
  // A backslash at the end of the pattern is reported and yields an empty, non-inverted set.
  if (cursor.atEnd()) {
    cursor.reportSyntaxError();
    return result;
  }
  Ch c = cursor.read();
  switch (c) {
    // Each capital letter marks the result inverted and falls through to its lower-case partner
    // for the members, so "\D" carries the digits with inverted set.
    case Ch('D'): result.inverted = true; [[fallthrough]];
    case Ch('d'): result.members = kDigitSet; break;
    case Ch('S'): result.inverted = true; [[fallthrough]];
    case Ch('s'): result.members = kSpaceSet; break;
    case Ch('W'): result.inverted = true; [[fallthrough]];
    case Ch('w'): result.members = kWordSet; break;
    case Ch('P'): result.inverted = true; [[fallthrough]];
    case Ch('p'): result.members = parsePosixName(cursor); break;
    case Ch('0'): result.members = ParseOctal(cursor); break;
    case Ch('x'): result.members = ParseHex(cursor); break;
    // Only flagged here; the caller decides what a quote means.
    case Ch('Q'): result.quote = true; break;
    case Ch('t'): result.members = Of("\t"); break;
    case Ch('n'): result.members = Of("\n"); break;
    case Ch('r'): result.members = Of("\r"); break;
    case Ch('f'): result.members = Of("\f"); break;
    case Ch('a'): result.members = Of("\a"); break;
    case Ch('e'): result.members = Of("\r"); break;  // carriage return, not escape
    // Any other character stands for itself, so "\." is "." and "\y" is "y".
    default: result.members.add(RegexTraits<Ch>::code(c)); break;
  }
  return result;
}

template <class Ch>
CharSet parseClass(ParseCursor<Ch>& cursor) {
  // The guard is held for the whole call, so nested brackets parsed by the recursive calls below
  // are checked while this one is open. When it refuses, pos jumps to the end so enclosing loops
  // stop too.
  NestingLevel<Ch> nesting(cursor);
  if (!nesting.allowed()) {
    cursor.pos = cursor.size();
    return CharSet();
  }
  const bool ignoreCase = (cursor.flags & IgnoreCase) != 0;
  CharSet set;
  bool negated = false;
  // A "^" negates only right after "["; elsewhere it is a member, as in "[a^]".
  if (!cursor.atEnd() && cursor.peek() == Ch('^')) {
    cursor.read();
    negated = true;
  }
  // Ends the expression: pos at the end makes the loop exit and the closing-bracket check below
  // fail.
  auto stop = [&cursor] {
    cursor.reportSyntaxError();
    cursor.pos = cursor.size();
  };
  // A "]" right after "[" or "[^" closes at once, so "[]" is empty and "[^]" is all of 0..255.
  while (!cursor.atEnd() && cursor.peek() != Ch(']')) {
    Ch ch = cursor.read();
    uint32_t start;
    if (ch == Ch('[')) {
      // The recursive call consumes the nested expression through its "]" and applies its own
      // negation.
      set.unite(parseClass(cursor));
      continue;
    }
    // "&&" must be followed by a bracket, and it intersects everything gathered so far:
    // "[a-f&&[d-z]&&[^e]]" keeps d and f. A lone "&" is an ordinary member.
    if (ch == Ch('&') && cursor.peek() == Ch('&')) {
      cursor.read();
      if (!cursor.atEnd() && cursor.peek() == Ch('[')) {
        cursor.read();
        set.intersect(parseClass(cursor));
      } else {
        stop();
      }
      continue;
    }
    if (ch == Ch('\\')) {
      EscapeSet escape = parseEscape(cursor);
      if (escape.quote) {
        stop();
        continue;
      }
      uint32_t member;
      // An inverted or multi-member escape is added whole and cannot begin a range. A one-member
      // escape can, as in "[\x00-\x1F]".
      if (escape.inverted || !escape.members.single(&member)) {
        set.unite(escape.inverted ? classComplement(escape.members, ignoreCase) : escape.members);
        continue;
      }
      start = member;
    } else {
      start = RegexTraits<Ch>::code(ch);
    }
    // Without a following "-" the start is a single member, which covers "-" itself as in "[-a]"
    // and the second "-" of "[a-c-e]".
    if (cursor.atEnd() || cursor.peek() != Ch('-')) {
      set.add(start);
      continue;
    }
    // A range from start.
    cursor.read();
    // A "-" at the end of the pattern is reported, and the loop then exits because the cursor is
    // at the end.
    if (cursor.atEnd()) {
      cursor.reportSyntaxError();
      continue;
    }
    Ch e = cursor.read();
    if (e == Ch('\\')) {
      EscapeSet escape = parseEscape(cursor);
      uint32_t member;
      if (escape.quote) {
        stop();
      } else if (escape.inverted || !escape.members.single(&member)) {
        cursor.reportSyntaxError();
      } else {
        set.unite(classRange<Ch>(start, member));
      }
    } else if (e == Ch('[') || e == Ch(']') || e == Ch('-') || e == Ch('&')) {
      stop();
    } else {
      // classRange wraps when the end is below the start.
      set.unite(classRange<Ch>(start, RegexTraits<Ch>::code(e)));
    }
  }
  if (!cursor.atEnd() && cursor.peek() == Ch(']')) {
    cursor.read();
    // Negation is applied only here, after every part has been added.
    return negated ? classComplement(set, ignoreCase) : set;
  }
  // An error that stopped the expression has been reported already.
  if (!cursor.failed) cursor.reportSyntaxError();
  return CharSet();
}

// The definitions live in this file, so each template is instantiated for both widths.
template CharSet classRange<char>(uint32_t, uint32_t);
template CharSet classRange<wchar_t>(uint32_t, uint32_t);
template EscapeSet parseEscape(ParseCursor<char>&);
template EscapeSet parseEscape(ParseCursor<wchar_t>&);
template CharSet parsePosixName(ParseCursor<char>&);
template CharSet parsePosixName(ParseCursor<wchar_t>&);
template CharSet parseClass(ParseCursor<char>&);
template CharSet parseClass(ParseCursor<wchar_t>&);

}  // namespace fchba
