// Escapes and bracket expressions: the parts of a pattern that reduce to a
// set of characters.
#pragma once

#include <cstdint>

#include "regex/char_set.h"
#include "regex/parse_cursor.h"

namespace fchba {

struct EscapeSet {
  CharSet members;
  bool inverted = false;  // stands for the complement of members
  bool quote = false;     // "\Q": no set, a quoted literal follows
};

// With pos after the backslash.
template <class Ch>
EscapeSet parseEscape(ParseCursor<Ch>& cursor);
// With pos on the "{" after \p or \P.
template <class Ch>
CharSet parsePosixName(ParseCursor<Ch>& cursor);
// With pos after "["; reads through the closing "]", negation applied.
template <class Ch>
CharSet parseClass(ParseCursor<Ch>& cursor);

CharSet classUnion(const CharSet& a, const CharSet& b);
CharSet classIntersection(const CharSet& a, const CharSet& b);
// The values 0..255 that are not members; with ignoreCase, both cases of
// every member letter are excluded.
CharSet classComplement(const CharSet& set, bool ignoreCase);
// lo..hi. When hi < lo, the narrow range wraps through 0xFF to 0x00.
template <class Ch>
CharSet classRange(uint32_t lo, uint32_t hi);

}  // namespace fchba
