/*
 * Builds a pattern's matching graph by recursive descent over its text. parseSequence handles one
 * level (the whole pattern, a group, or the alternative after a "|") and links atoms, groups and
 * {name} expansions through their next pointers. It returns each level's first and last node so
 * the caller can splice the level in. openGroup and readInlineFlags decide what a "(" starts,
 * closeLevel wraps a finished level, and quantifiers are read right after each atom or group.
 * Nodes go into the pattern's arena and node list, and the cursor's failed flag, set by the first
 * syntax error, ends the loops so levels return null.
 */
#include "regex/parser.h"

#include <climits>
#include <new>

#include "regex/char_traits.h"
#include "regex/class_parser.h"
#include "regex/nodes.h"
#include "regex/pattern.h"

namespace fchba {
namespace {

// Letters and underscore may start a {name}; later characters may also be digits.
template <class Ch>
bool IsNameStart(Ch c) {
  return IsAsciiLetter(c) || c == Ch('_');
}

}  // namespace

// A function-local static, so the registry is created on first use and shared by all parsers and
// patterns of one character type.
template <class Ch>
std::map<std::basic_string<Ch>, std::pair<std::basic_string<Ch>, unsigned>>& NamedPatterns() {
  static std::map<std::basic_string<Ch>, std::pair<std::basic_string<Ch>, unsigned>> names;
  return names;
}

// Copies the pattern text into text_ and points the cursor at that member, so {name} expansions
// can swap text_ in place while the cursor keeps reading through the same pointer.
template <class Ch>
ParserT<Ch>::ParserT(PatternT<Ch>& pattern) : pattern_(pattern), text_(pattern.text_) {
  cursor_.text = &text_;
  cursor_.flags = pattern.flags_;
}

template <class Ch>
template <class NodeType, class... Args>
NodeType* ParserT<Ch>::registerNode(Args&&... args) {
  // Listing the node in nodes_ is how the pattern's destructor finds it, including nodes of a
  // graph abandoned after a syntax error.
  void* memory = pattern_.arena_.allocate(sizeof(NodeType), alignof(NodeType));
  NodeType* node = new (memory) NodeType(std::forward<Args>(args)...);
  pattern_.nodes_.push_back(node);
  return node;
}

template <class Ch>
bool ParserT<Ch>::parse() {
  // Literal mode skips parsing: the whole text becomes one quoted string between a start and an
  // end node, and the group count is set to 1.
  if (pattern_.flags_ & Literal) {
    Node* start = registerNode<NFAStartNodeT<Ch>>();
    Node* quote = (pattern_.flags_ & IgnoreCase) ? static_cast<Node*>(registerNode<NFACIQuoteNodeT<Ch>>(text_))
                                                 : registerNode<NFAQuoteNodeT<Ch>>(text_);
    start->next = quote;
    quote->next = registerNode<NFAEndNodeT<Ch>>();
    pattern_.head_ = start;
    pattern_.groupCount_ = 1;
    return true;
  }
  Node* end = nullptr;
  // The top level gives its first node and, through end, its last, which receives the end node
  // below.
  Node* head = parseSequence(Open::Top, nullptr, &end);
  if (!head) return false;
  // Matching enters through a start node unless the parsed graph already begins with a
  // start-of-input node.
  if (!head->isStartOfInput()) {
    Node* start = registerNode<NFAStartNodeT<Ch>>();
    start->next = head;
    head = start;
  }
  end->next = registerNode<NFAEndNodeT<Ch>>();
  pattern_.head_ = head;
  return true;
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseSequence(Open open, const Level* outer, Node** end) {
  // Each level, and so each nested group, alternative and name expansion, adds one to the depth
  // until it returns.
  NestingLevel<Ch> nesting(cursor_);
  if (!nesting.allowed()) return nullptr;
  // Reserves the next capturing index up front; alternatives and "(?" groups give it back by
  // decrementing groupCount_.
  const int g = pattern_.groupCount_++;
  // savedFlags lets the level undo inline flag changes when it returns, so "(?i:x)" affects only x
  // and "(?i)" only the rest of the level holding it.
  const unsigned savedFlags = cursor_.flags;
  Level level;
  Node* head = nullptr;

  if (open == Open::Top) {
    level.index = g;
    head = registerNode<NFASubStartNodeT<Ch>>();
  } else if (open == Open::Alternative) {
    --pattern_.groupCount_;
    level = *outer;
    level.alternative = true;
    bool records = level.owner == Owner::Capturing || level.owner == Owner::NonCapturing;
    head = records ? static_cast<Node*>(registerNode<NFAGroupHeadNodeT<Ch>>(level.index))
                   : registerNode<NFASubStartNodeT<Ch>>();
  } else {
    Node* node = nullptr;
    // A Whole result (a look-behind or a bare "(?flags)") is a finished node, so the level ends at
    // once with that node as both first and last.
    switch (openGroup(g, &level, &node)) {
      case Opening::Failed: return nullptr;
      case Opening::Whole: *end = node; return node;
      case Opening::Level: head = node; break;
    }
  }

  Node* current = head;
  // Successful returns go through finish so the flags are restored and *end is set together.
  auto finish = [&](Node* result, Node* last) {
    cursor_.flags = savedFlags;
    *end = last;
    return result;
  };
  while (!cursor_.failed) {
    if (cursor_.atEnd()) {
      // Reaching the end inside a group means its ")" is missing; an alternative inherits the
      // group's owner, so it ends here too.
      if (level.owner != Owner::Top) {
        cursor_.reportSyntaxError();  // unclosed group
        break;
      }
      // A top-level alternative ends at the end of the text rather than at ")", so it gets its
      // closing accept node here, as closeLevel gives grouped ones.
      if (level.alternative) {
        Node* accept = registerNode<NFAAcceptNodeT<Ch>>();
        current->next = accept;
        current = accept;
      }
      return finish(head, current);
    }
    Ch c = cursor_.read();
    if (c == Ch('(')) {
      Node* groupEnd = nullptr;
      // The group parses as its own level; its first and last node are spliced between current and
      // whatever follows.
      Node* groupHead = parseSequence(Open::Group, nullptr, &groupEnd);
      if (!groupHead) {
        cursor_.reportSyntaxError();
        break;
      }
      current->next = groupHead;
      current = groupEnd;
    } else if (c == Ch(')')) {
      Node* last = nullptr;
      Node* closed = closeLevel(level, head, current, &last);
      if (!closed) break;
      return finish(closed, last);
    } else if (c == Ch('*') || c == Ch('+') || c == Ch('?') || c == Ch(']') || c == Ch('}')) {
      cursor_.reportSyntaxError();
      break;
    } else if (c == Ch('{')) {
      Node* expansionEnd = nullptr;
      Node* expansion = parseNamedReference(&expansionEnd);
      if (!expansion) break;
      current->next = expansion;
      current = expansionEnd;
    } else if (c == Ch('|')) {
      // The rest of the level is parsed as the other alternative, so on return current already
      // stands after the choice.
      if (!appendAlternative(level, &head, &current)) break;
    } else {
      Node* atom = parseAtom(c);
      if (!atom) break;
      // Returns the atom itself when no quantifier follows, otherwise the node wrapping it;
      // malformed braces set failed, checked next.
      atom = parseQuantifier(atom);
      if (cursor_.failed) break;
      current->next = atom;
      current = atom;
    }
  }
  // Reached after a syntax error: the flags are still restored, but no last node is given.
  cursor_.flags = savedFlags;
  return nullptr;
}

template <class Ch>
typename ParserT<Ch>::Opening ParserT<Ch>::openGroup(int g, Level* level, Node** node) {
  // Without a "?" the group captures under the index reserved by parseSequence, and its head node
  // carries that index.
  if (cursor_.peek() != Ch('?') || cursor_.atEnd()) {
    level->owner = Owner::Capturing;
    level->index = g;
    *node = registerNode<NFAGroupHeadNodeT<Ch>>(g);
    return Opening::Level;
  }
  cursor_.read();
  --pattern_.groupCount_;  // a "(?" group takes no capturing index
  Ch c = cursor_.peek();
  if (c == Ch(':') && !cursor_.atEnd()) {
    cursor_.read();
    level->owner = Owner::NonCapturing;
    // Non-capturing groups still get head and tail nodes, numbered from a separate counter that
    // counts downward.
    level->index = --pattern_.hiddenCount_;
    *node = registerNode<NFAGroupHeadNodeT<Ch>>(level->index);
    return Opening::Level;
  }
  // A lookahead body parses as a normal level from a plain start node; closeLevel wraps it once
  // ")" is read.
  if ((c == Ch('=') || c == Ch('!')) && !cursor_.atEnd()) {
    cursor_.read();
    level->owner = Owner::LookAhead;
    level->positive = c == Ch('=');
    *node = registerNode<NFASubStartNodeT<Ch>>();
    return Opening::Level;
  }
  // A look-behind's body is literal text, so parseLookBehind reads through ")" itself and returns
  // a finished node; pos moves past "<" and the "=" or "!".
  if (c == Ch('<') && (cursor_.peek(1) == Ch('=') || cursor_.peek(1) == Ch('!')) && cursor_.pos + 1 < cursor_.size()) {
    bool positive = cursor_.peek(1) == Ch('=');
    cursor_.pos += 2;
    *node = parseLookBehind(positive);
    return Opening::Whole;
  }
  // An atomic group parses as a level and is closed into a single possessive repetition of itself.
  if (c == Ch('>') && !cursor_.atEnd()) {
    cursor_.read();
    level->owner = Owner::Atomic;
    *node = registerNode<NFASubStartNodeT<Ch>>();
    return Opening::Level;
  }
  // Anything else after "(?" must be flag letters.
  return readInlineFlags(level, node);
}

template <class Ch>
typename ParserT<Ch>::Opening ParserT<Ch>::readInlineFlags(Level* level, Node** node) {
  // After a "-", later letters clear their flag instead of setting it, and a second "-" is an
  // error; "(?i-s:" sets IgnoreCase and clears DotAll for the group body.
  bool clearing = false;
  for (;;) {
    if (cursor_.atEnd()) {
      cursor_.reportSyntaxError();
      return Opening::Failed;
    }
    Ch letter = cursor_.read();
    unsigned bit = 0;
    if (letter == Ch('i')) bit = IgnoreCase;
    else if (letter == Ch('m')) bit = MultiLine;
    else if (letter == Ch('s')) bit = DotAll;
    else if (letter == Ch('d')) bit = UnixLines;
    if (bit != 0) {
      cursor_.flags = clearing ? (cursor_.flags & ~bit) : (cursor_.flags | bit);
    } else if (letter == Ch('-') && !clearing) {
      clearing = true;
    } else if (letter == Ch(':')) {
      // The letters before ":" already changed cursor_.flags, after parseSequence saved them, so
      // they hold for the group body and are undone when its level returns.
      level->owner = Owner::NonCapturing;
      level->index = --pattern_.hiddenCount_;
      *node = registerNode<NFAGroupHeadNodeT<Ch>>(level->index);
      return Opening::Level;
    } else if (letter == Ch(')')) {
      // The flags stay changed for the rest of the enclosing level; the
      // group itself matches the empty text.
      *node = registerNode<NFALookBehindNodeT<Ch>>(true, String());
      return Opening::Whole;
    } else {
      // Unknown letters are errors.
      cursor_.reportSyntaxError();
      return Opening::Failed;
    }
  }
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::closeLevel(const Level& level, Node* head, Node* current, Node** last) {
  // A ")" at top level has no group to close.
  if (level.owner == Owner::Top) {
    cursor_.reportSyntaxError();
    return nullptr;
  }
  // An alternative inside a group ends with its own accept node and leaves the ")" for the group
  // level, which then closes the group after the choice.
  if (level.alternative) {
    --cursor_.pos;  // the enclosing level reads the ")"
    Node* accept = registerNode<NFAAcceptNodeT<Ch>>();
    current->next = accept;
    *last = accept;
    return head;
  }
  // Lookahead and atomic bodies end in an accept node and are wrapped in one node that holds the
  // body's first node; no quantifier is read after them.
  if (level.owner == Owner::LookAhead || level.owner == Owner::Atomic) {
    current->next = registerNode<NFAAcceptNodeT<Ch>>();
    Node* node;
    if (level.owner == Owner::LookAhead) {
      node = registerNode<NFALookAheadNodeT<Ch>>(level.positive, head);
    } else {
      node = registerNode<NFAPossessiveQuantifierNodeT<Ch>>(head, 1, 1);
    }
    *last = node;
    return node;
  }
  // Capturing and non-capturing groups end in a tail node for the same index; a quantifier right
  // after the ")" turns the group into a loop.
  Node* tail = registerNode<NFAGroupTailNodeT<Ch>>(level.index);
  current->next = tail;
  Node* prologue = parseGroupQuantifier(head, tail, level.index);
  if (cursor_.failed) return nullptr;
  // With a loop, the prologue is the group's entry, and the loop node, reached from both the
  // prologue and the tail, is where whatever follows attaches.
  if (prologue) {
    *last = prologue->next;
    return prologue;
  }
  *last = tail;
  return head;
}

template <class Ch>
bool ParserT<Ch>::appendAlternative(const Level& level, Node** head, Node** current) {
  // Each branch ends in its own accept node and both lead into a shared one that becomes current;
  // "a|b" gives Or(a, accept; b, accept) followed by shared.
  Node* accept = registerNode<NFAAcceptNodeT<Ch>>();
  (*current)->next = accept;
  Node* otherEnd = nullptr;
  // Reads to the ")" or the end of the text, so the whole rest of the level is the second branch;
  // "a|b|c" nests as a choice between a and a choice of b and c.
  Node* other = parseSequence(Open::Alternative, &level, &otherEnd);
  if (!other) return false;
  *head = registerNode<NFAOrNodeT<Ch>>(*head, other);
  Node* shared = registerNode<NFAAcceptNodeT<Ch>>();
  accept->next = shared;
  otherEnd->next = shared;
  *current = shared;
  return true;
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::classNode(const CharSet& set, bool inverted) {
  // Decided by the flags in force at this atom, which inline flags may have changed.
  if (cursor_.flags & IgnoreCase) return registerNode<NFACIClassNodeT<Ch>>(set, inverted);
  return registerNode<NFAClassNodeT<Ch>>(set, inverted);
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseAtom(Ch c) {
  const unsigned flags = cursor_.flags;
  // Anchors and the dot depend on the flags current at the atom, so inline flags switch them
  // mid-pattern.
  if (c == Ch('^')) {
    if (flags & MultiLine) return registerNode<NFAStartOfLineNodeT<Ch>>();
    return registerNode<NFAStartOfInputNodeT<Ch>>();
  }
  if (c == Ch('$')) {
    if (flags & MultiLine) return registerNode<NFAEndOfLineNodeT<Ch>>();
    return registerNode<NFAEndOfInputNodeT<Ch>>(false);
  }
  // Without DotAll the dot is an inverted set of line terminators: "\n", plus "\r" unless
  // UnixLines.
  if (c == Ch('.')) {
    CharSet terminators;
    if (!(flags & DotAll)) {
      terminators.add('\n');
      if (!(flags & UnixLines)) terminators.add('\r');
    }
    return registerNode<NFAClassNodeT<Ch>>(terminators, true);
  }
  // parseClass reads the bracket expression through the same cursor; a failure there is seen only
  // through cursor_.failed.
  if (c == Ch('[')) {
    CharSet set = parseClass(cursor_);
    if (cursor_.failed) return nullptr;
    return classNode(set, false);
  }
  if (c == Ch('\\')) return parseEscapeAtom();
  if (flags & IgnoreCase) return registerNode<NFACICharNodeT<Ch>>(c);
  return registerNode<NFACharNodeT<Ch>>(c);
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseEscapeAtom() {
  // A backslash at the very end of the pattern has nothing to escape.
  if (cursor_.atEnd()) {
    cursor_.reportSyntaxError();
    return nullptr;
  }
  // Peeks rather than reads: anchors consume their letter here, while digits and other escapes are
  // consumed by the routines they are passed to.
  Ch c = cursor_.peek();
  // A digit from 1 to 9 starts a back-reference; other escapes go to parseEscape.
  if (c >= Ch('1') && c <= Ch('9')) return parseBackReference();
  switch (c) {
    case Ch('A'): cursor_.read(); return registerNode<NFAStartOfInputNodeT<Ch>>();
    case Ch('z'): cursor_.read(); return registerNode<NFAEndOfInputNodeT<Ch>>(false);
    case Ch('Z'): cursor_.read(); return registerNode<NFAEndOfInputNodeT<Ch>>(true);
    case Ch('b'): cursor_.read(); return registerNode<NFAWordBoundaryNodeT<Ch>>(true);
    case Ch('B'): cursor_.read(); return registerNode<NFAWordBoundaryNodeT<Ch>>(false);
    case Ch('G'): cursor_.read(); return registerNode<NFAEndOfMatchNodeT<Ch>>();
    default: break;
  }
  EscapeSet escape = parseEscape(cursor_);
  if (cursor_.failed) return nullptr;
  // When parseEscape marks a quote, the literal text up to a backslash-E is read next.
  if (escape.quote) return parseQuoted();
  uint32_t member;
  // An escape naming exactly one character, not inverted, becomes a plain character node; anything
  // else becomes a class.
  if (!escape.inverted && escape.members.single(&member)) {
    return registerNode<NFACharNodeT<Ch>>(static_cast<Ch>(member));
  }
  return classNode(escape.members, escape.inverted);
}

// Reads a quantifier ("*", "+", "?" or braces) and its "+" (possessive) or
// "?" (lazy) suffix. False, with nothing read, when none stands at the
// cursor; also false after braces that do not make a quantifier.
template <class Ch>
bool ParserT<Ch>::readQuantifier(int* min, int* max, int* kind) {
  if (cursor_.atEnd()) return false;
  *min = 0;
  *max = NFAQuantifierNodeT<Ch>::kUnbounded;
  Ch c = cursor_.peek();
  if (c == Ch('*')) {
    cursor_.read();
  } else if (c == Ch('+')) {
    cursor_.read();
    *min = 1;
  } else if (c == Ch('?')) {
    cursor_.read();
    *max = 1;
  } else if (c == Ch('{')) {
    if (!parseBraces(min, max)) return false;
  } else {
    return false;
  }
  *kind = kGreedyLoop;
  if (!cursor_.atEnd() && cursor_.peek() == Ch('+')) {
    cursor_.read();
    *kind = kPossessiveLoop;
  } else if (!cursor_.atEnd() && cursor_.peek() == Ch('?')) {
    cursor_.read();
    *kind = kLazyLoop;
  }
  return true;
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseQuantifier(Node* atom) {
  int min, max, kind;
  if (!readQuantifier(&min, &max, &kind)) return atom;
  // The atom ends in an accept node and is wrapped; the wrapper, not the atom, is linked into the
  // sequence.
  atom->next = registerNode<NFAAcceptNodeT<Ch>>();
  switch (kind) {
    case kPossessiveLoop: return registerNode<NFAPossessiveQuantifierNodeT<Ch>>(atom, min, max);
    case kLazyLoop: return registerNode<NFALazyQuantifierNodeT<Ch>>(atom, min, max);
    default: return registerNode<NFAGreedyQuantifierNodeT<Ch>>(atom, min, max);
  }
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseGroupQuantifier(Node* head, Node* tail, int index) {
  int min, max, kind;
  // Null, with nothing read, when no quantifier follows the ")".
  if (!readQuantifier(&min, &max, &kind)) return nullptr;
  // The body is not wrapped: its tail is re-pointed at the loop node, so each pass through head
  // and tail comes back to the loop, which the prologue enters first.
  Node* prologue = registerNode<NFAGroupLoopPrologueNodeT<Ch>>(index);
  Node* loop = registerNode<NFAGroupLoopNodeT<Ch>>(index, min, max, kind, head);
  prologue->next = loop;
  tail->next = loop;
  return prologue;
}

// Brace numbers saturate at the unbounded value instead of overflowing.
template <class Ch>
bool ParserT<Ch>::parseBraces(int* min, int* max) {
  // The "{" is still under the cursor because readQuantifier only peeked, so the numbers start one
  // past pos.
  const int s = cursor_.pos + 1;
  int close = s;
  while (close < cursor_.size() && text_[close] != Ch('}')) ++close;
  if (close >= cursor_.size()) {
    cursor_.reportSyntaxError();
    return false;
  }
  int comma = s;
  while (comma < close && text_[comma] != Ch(',')) ++comma;
  // Only the first comma may be a non-digit; a second comma or any other character fails the
  // check.
  bool digits = true;
  for (int i = s; i < close; ++i) {
    if (i != comma && !IsAsciiDigit(text_[i])) digits = false;
  }
  // Braces that are not a quantifier: without a comma nothing is read and the "{" is left for a
  // {name} reference; with a comma the text is a malformed quantifier.
  if (!digits) {
    if (comma != close) cursor_.reportSyntaxError();
    return false;
  }
  auto number = [this](int from, int to, int empty) {
    if (from == to) return empty;
    long long value = 0;
    for (int i = from; i < to; ++i) {
      value = value * 10 + (text_[i] - Ch('0'));
      if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(value);
  };
  const int unbounded = NFAQuantifierNodeT<Ch>::kUnbounded;
  // Worked cases: "{3}" gives 3..3, "{2,}" gives 2..unbounded, "{,4}" gives 0..4, and "{}" gives
  // 0..0.
  if (s == close) {  // {}
    *min = 0;
    *max = 0;
  } else if (comma == close) {  // {n}
    *min = *max = number(s, close, 0);
  } else {
    *min = number(s, comma, 0);
    *max = number(comma + 1, close, unbounded);
  }
  // Consumes through the "}" only on success.
  cursor_.pos = close + 1;
  return true;
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseBackReference() {
  // The caller checked the first digit; a second digit is always taken, so "\12" refers to group
  // 12 however many groups exist.
  int number = cursor_.read() - Ch('0');
  if (!cursor_.atEnd() && IsAsciiDigit(cursor_.peek())) number = number * 10 + (cursor_.read() - Ch('0'));
  // Further digits are taken only while the number is below groupCount_: with 20, "\123" reads 12,
  // then 3 to make 123, and stops.
  while (!cursor_.atEnd() && IsAsciiDigit(cursor_.peek()) && number < pattern_.groupCount_) {
    number = number * 10 + (cursor_.read() - Ch('0'));
  }
  return registerNode<NFAReferenceNodeT<Ch>>(number);
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseQuoted() {
  String literal;
  // Inside the quote a backslash makes the next character literal and backslash-E ends it: the
  // quoted text a\*b\E gives the literal a*b.
  for (;;) {
    if (cursor_.atEnd()) {
      cursor_.reportSyntaxError();
      return nullptr;
    }
    Ch c = cursor_.read();
    if (c == Ch('\\')) {
      if (cursor_.atEnd()) continue;  // reported as unterminated above
      Ch after = cursor_.read();
      if (after == Ch('E')) break;
      literal += after;
    } else {
      literal += c;
    }
  }
  // Case-insensitivity is decided by the flags in force at the quote.
  if (cursor_.flags & IgnoreCase) return registerNode<NFACIQuoteNodeT<Ch>>(literal);
  return registerNode<NFAQuoteNodeT<Ch>>(literal);
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseLookBehind(bool positive) {
  String literal;
  // The body is taken as literal characters up to the first unescaped ")"; a backslash only makes
  // the next character literal, so (?<=a\)b) looks behind for a)b.
  while (!cursor_.atEnd() && cursor_.peek() != Ch(')')) {
    Ch c = cursor_.read();
    if (c == Ch('\\')) {
      // A backslash in the last two positions leaves no room for both an escaped character and the
      // closing ")"; pos moves to the end so the caret marks the last character.
      if (cursor_.pos >= cursor_.size() - 1) {
        cursor_.pos = cursor_.size();
        cursor_.reportSyntaxError();
        return nullptr;
      }
      c = cursor_.read();
    }
    literal += c;
  }
  if (cursor_.atEnd()) {
    cursor_.reportSyntaxError();
    return nullptr;
  }
  // Consumes the ")" so the group is complete when the node is returned.
  cursor_.read();
  return registerNode<NFALookBehindNodeT<Ch>>(positive, literal);
}

template <class Ch>
typename ParserT<Ch>::Node* ParserT<Ch>::parseNamedReference(Node** end) {
  // The cursor stands just after "{"; the name runs to the next "}".
  int close = cursor_.pos;
  while (close < cursor_.size() && text_[close] != Ch('}')) ++close;
  if (close >= cursor_.size()) {
    cursor_.reportSyntaxError();
    return nullptr;
  }
  String name = text_.substr(cursor_.pos, close - cursor_.pos);
  // A valid name has at least two characters, starts with a letter or underscore and continues
  // with letters, digits or underscores; invalid and unregistered names are both errors.
  bool valid = name.size() >= 2 && IsNameStart(name[0]);
  for (size_t i = 1; valid && i < name.size(); ++i) valid = IsNameStart(name[i]) || IsAsciiDigit(name[i]);
  auto& names = NamedPatterns<Ch>();
  auto found = valid ? names.find(name) : names.end();
  if (found == names.end()) {
    cursor_.reportSyntaxError();
    return nullptr;
  }
  // Copies the registered text and flags, then parses them in place of the current text: text_ is
  // swapped, so the cursor reads the expansion from position 0 under the registered flags, not
  // combined with the current ones.
  const auto [registeredText, registeredFlags] = found->second;
  String savedText = text_;
  const unsigned savedFlags = cursor_.flags;
  text_ = registeredText;
  cursor_.pos = 0;
  cursor_.flags = registeredFlags;
  // Cancels the index the nested top level reserves, so the expansion adds no group of its own;
  // groups written inside the registered text still take the next capturing indexes.
  --pattern_.groupCount_;
  Node* head = parseSequence(Open::Top, nullptr, end);
  // Restores the outer text and flags and resumes after the "}", whether or not the expansion
  // parsed.
  text_ = savedText;
  cursor_.pos = close + 1;
  cursor_.flags = savedFlags;
  return head;
}

// Explicit instantiations for both character types.
template class ParserT<char>;
template class ParserT<wchar_t>;
template std::map<std::string, std::pair<std::string, unsigned>>& NamedPatterns<char>();
template std::map<std::wstring, std::pair<std::wstring, unsigned>>& NamedPatterns<wchar_t>();

}  // namespace fchba
