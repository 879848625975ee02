// The flags a pattern is compiled with, also set inline by "(?imsd)".
#pragma once

namespace fchba {

enum PatternFlag : unsigned {
  IgnoreCase = 1,  // inline letter i
  Literal = 2,     // the whole text is one literal
  DotAll = 4,      // inline letter s: "." matches line terminators too
  MultiLine = 8,   // inline letter m: ^ and $ at every line
  UnixLines = 16,  // inline letter d: only "\n" ends a line for "."
};

}  // namespace fchba
