/*
 * Implements the nodes of a recursive backtracking matcher. A node's match tests the input at pos
 * and, on success, calls step on its successor with the position after it, so each call returns
 * the end of the whole match or -1. Backtracking is simply a -1 travelling back up the calls.
 * Group head and tail nodes and the loop prologue put their old values back into the matcher's
 * MatchState when the rest fails. step checks the abort flag and the stack floor before every
 * node, mayStartAt and scanOnes are quick tests that let callers skip positions or runs, and the
 * dump methods print the chain.
 */
#include "regex/nodes.h"

#include <cstdio>

#include "regex/char_traits.h"
#include "regex/matcher.h"
#include "regex/stack_guard.h"

namespace fchba {
namespace {

template <class Ch>
bool IsLineTerminator(Ch c) {
  // Only \n and \r count, both for the line anchors and for the end-of-input terminator.
  return c == Ch('\n') || c == Ch('\r');
}

template <class Ch>
std::string Printable(const std::basic_string<Ch>& text) {
  return RegexTraits<Ch>::printable(text);
}

const char* Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// ---- base -------------------------------------------------------------

template <class Ch>
int NFANodeT<Ch>::step(const NFANodeT* node, const String& input, Matcher& matcher, int pos) {
  // Every node is entered through here; once the stack floor is crossed, aborted stays set, so all
  // pending calls unwind with -1 without trying further alternatives.
  MatchState& state = matcher.state();
  if (state.aborted) return -1;
  if (BelowStackFloor(state.stackFloor)) {
    state.aborted = true;
    return -1;
  }
  return node->match(input, matcher, pos);
}

template <class Ch>
void NFANodeT<Ch>::collectNodes(std::set<const NFANodeT*>& nodes) const {
  // Stops at the end of the chain or at a node already in the set, so chains that loop back still
  // end; collectInner adds each node's branches.
  for (const NFANodeT* node = this; node && nodes.insert(node).second; node = node->next) node->collectInner(nodes);
}

template <class Ch>
bool NFANodeT<Ch>::mayStartAt(const String&, int) const {
  // Without a cheap test, every position has to be tried.
  return true;
}

template <class Ch>
int NFANodeT<Ch>::scanOnes(const String& input, int pos, int limit) const {
  // A node that accepts any character covers the whole run at once; a pos at or past limit comes
  // back unchanged.
  if (matchesEveryChar()) return pos < limit ? limit : pos;
  const Ch* data = input.data();
  while (pos < limit && matchesOne(data[pos])) ++pos;
  return pos;
}

template <class Ch>
std::string NFANodeT<Ch>::className() const {
  return std::string("NFA") + kind() + RegexTraits<Ch>::kNodeSuffix;
}

template <class Ch>
void NFANodeT<Ch>::dumpLine(int indent, const std::string& text) const {
  // The %*c field pads one space to 2*indent columns, with at least one column.
  std::printf("%*c%s\n", 2 * indent, ' ', text.c_str());
}

template <class Ch>
void NFANodeT<Ch>::dump(int indent) const {
  for (const NFANodeT* node = this; node; node = node->next) {
    node->dumpSelf(indent);
    if (!node->dumpContinues()) break;
  }
}

template <class Ch>
void NFANodeT<Ch>::dumpSelf(int indent) const {
  dumpLine(indent, className());
}

// ---- start, end and plumbing ------------------------------------------

template <class Ch>
int NFAStartNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  MatchState& state = matcher.state();
  state.groupStarts[0] = pos;
  // A whole match may only start at 0.
  if (state.wholeMode) {
    if (pos == 0) return NFANodeT<Ch>::step(this->next, input, matcher, 0);
    state.groupStarts[0] = -1;
    return -1;
  }
  const int n = static_cast<int>(input.size());
  int r = -1;
  // Tries every start from pos through n inclusive, so an empty match at the end can still be
  // found.
  for (;;) {
    // Positions where the first node cannot match are skipped untried.
    if (this->next->mayStartAt(input, pos)) {
      r = NFANodeT<Ch>::step(this->next, input, matcher, pos);
      // After an abort, no later start is tried.
      if (r != -1 || state.aborted) break;
      // Drops whatever the failed attempt left in the group arrays before the next start is tried.
      state.clearGroups();
    }
    if (pos >= n) break;
    ++pos;
    state.groupStarts[0] = pos;
  }
  // With no match, group 0 reports no start.
  if (r == -1) state.groupStarts[0] = -1;
  return r;
}

template <class Ch>
int NFAEndNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  MatchState& state = matcher.state();
  state.groupEnds[0] = pos;
  // In whole mode, the match has to end exactly at the end of the input.
  if (!state.wholeMode || pos == static_cast<int>(input.size())) return pos;
  state.groupEnds[0] = -1;
  return -1;
}

template <class Ch>
int NFASubStartNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  return NFANodeT<Ch>::step(this->next, input, matcher, pos);
}

template <class Ch>
bool NFASubStartNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return this->next->mayStartAt(input, pos);
}

template <class Ch>
int NFAAcceptNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  // A null successor ends the chain here, and the position reached is the result.
  return this->next ? NFANodeT<Ch>::step(this->next, input, matcher, pos) : pos;
}

template <class Ch>
bool NFAAcceptNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return this->next ? this->next->mayStartAt(input, pos) : true;
}

// ---- single characters --------------------------------------------------

template <class Ch>
int NFACharNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  if (pos < static_cast<int>(input.size()) && input[pos] == ch)
    return NFANodeT<Ch>::step(this->next, input, matcher, pos + 1);
  return -1;
}

template <class Ch>
bool NFACharNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return pos < static_cast<int>(input.size()) && input[pos] == ch;
}

template <class Ch>
void NFACharNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(0x%02X)\n", 2 * indent, ' ', this->className().c_str(), RegexTraits<Ch>::code(ch));
}

template <class Ch>
NFACICharNodeT<Ch>::NFACICharNodeT(Ch c) : ch(LowerAscii(c)) {}

template <class Ch>
bool NFACICharNodeT<Ch>::matchesOne(Ch c) const {
  return LowerAscii(c) == ch;
}

template <class Ch>
int NFACICharNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  if (pos < static_cast<int>(input.size()) && matchesOne(input[pos]))
    return NFANodeT<Ch>::step(this->next, input, matcher, pos + 1);
  return -1;
}

template <class Ch>
bool NFACICharNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return pos < static_cast<int>(input.size()) && matchesOne(input[pos]);
}

template <class Ch>
void NFACICharNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(0x%02X)\n", 2 * indent, ' ', this->className().c_str(), RegexTraits<Ch>::code(ch));
}

template <class Ch>
bool NFAClassNodeT<Ch>::matchesOne(Ch c) const {
  // Comparing against inverted flips membership: an inverted class accepts exactly what the set
  // lacks.
  return members.contains(RegexTraits<Ch>::code(c)) != inverted;
}

template <class Ch>
int NFAClassNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  if (pos < static_cast<int>(input.size()) && matchesOne(input[pos]))
    return NFANodeT<Ch>::step(this->next, input, matcher, pos + 1);
  return -1;
}

template <class Ch>
bool NFAClassNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return pos < static_cast<int>(input.size()) && matchesOne(input[pos]);
}

template <class Ch>
void NFAClassNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(%d vals, inv=%s)\n", 2 * indent, ' ', this->className().c_str(), static_cast<int>(members.count()),
              Bool(inverted));
}

template <class Ch>
NFACIClassNodeT<Ch>::NFACIClassNodeT(const CharSet& set, bool isInverted) : inverted(isInverted), members(set) {
  // Lowering the set once matches the lowering that matchesOne applies to each input character.
  members.lowerCase();
}

template <class Ch>
bool NFACIClassNodeT<Ch>::matchesOne(Ch c) const {
  return members.contains(RegexTraits<Ch>::code(LowerAscii(c))) != inverted;
}

template <class Ch>
int NFACIClassNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  if (pos < static_cast<int>(input.size()) && matchesOne(input[pos]))
    return NFANodeT<Ch>::step(this->next, input, matcher, pos + 1);
  return -1;
}

template <class Ch>
bool NFACIClassNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return pos < static_cast<int>(input.size()) && matchesOne(input[pos]);
}

template <class Ch>
void NFACIClassNodeT<Ch>::dumpSelf(int) const {}

// ---- literals -------------------------------------------------------------

template <class Ch>
int NFAQuoteNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  const size_t k = literal.size();
  // Fails when the literal would run past the end; the sum is taken in size_t.
  if (static_cast<size_t>(pos) + k > input.size()) return -1;
  if (input.compare(pos, k, literal) != 0) return -1;
  return NFANodeT<Ch>::step(this->next, input, matcher, pos + static_cast<int>(k));
}

template <class Ch>
bool NFAQuoteNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  // An empty literal consumes nothing, so any position may start it.
  if (literal.empty()) return true;
  return pos < static_cast<int>(input.size()) && input[pos] == literal[0];
}

template <class Ch>
void NFAQuoteNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(%s)\n", 2 * indent, ' ', this->className().c_str(), Printable(literal).c_str());
}

template <class Ch>
int NFACIQuoteNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  const size_t k = literal.size();
  if (static_cast<size_t>(pos) + k > input.size()) return -1;
  for (size_t i = 0; i < k; ++i) {
    // Both sides go through LowerAscii, so the case of the literal does not matter.
    if (LowerAscii(input[pos + i]) != LowerAscii(literal[i])) return -1;
  }
  return NFANodeT<Ch>::step(this->next, input, matcher, pos + static_cast<int>(k));
}

template <class Ch>
void NFACIQuoteNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(%s)\n", 2 * indent, ' ', this->className().c_str(), Printable(literal).c_str());
}

// ---- alternation and lookaround ------------------------------------------

template <class Ch>
void NFAOrNodeT<Ch>::collectInner(std::set<const NFANodeT<Ch>*>& nodes) const {
  first->collectNodes(nodes);
  second->collectNodes(nodes);
}

template <class Ch>
int NFAOrNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  // The second branch runs only when the first returns -1; a first branch that succeeds is final,
  // so a|ab over abab gives a.
  int r = NFANodeT<Ch>::step(first, input, matcher, pos);
  if (r == -1) r = NFANodeT<Ch>::step(second, input, matcher, pos);
  return r;
}

template <class Ch>
void NFAOrNodeT<Ch>::dumpSelf(int indent) const {
  this->dumpLine(indent, this->className());
  std::printf("%*cone\n", 2 * indent + 2, ' ');
  first->dump(indent + 2);
  std::printf("%*ctwo\n", 2 * indent + 2, ' ');
  second->dump(indent + 2);
}

template <class Ch>
void NFALookAheadNodeT<Ch>::collectInner(std::set<const NFANodeT<Ch>*>& nodes) const {
  inner->collectNodes(nodes);
}

template <class Ch>
int NFALookAheadNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  // The inner chain only decides pass or fail; the successor resumes at pos, so the assertion
  // consumes nothing.
  int r = NFANodeT<Ch>::step(inner, input, matcher, pos);
  // Fails when the look-ahead is positive and the inner chain failed, or when it is negative and
  // the inner chain matched.
  if (positive == (r == -1)) return -1;
  return NFANodeT<Ch>::step(this->next, input, matcher, pos);
}

template <class Ch>
void NFALookAheadNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(pos=%s)\n", 2 * indent, ' ', this->className().c_str(), Bool(positive));
  inner->dump(indent + 1);
}

template <class Ch>
int NFALookBehindNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  const int k = static_cast<int>(literal.size());
  // With too few characters before pos, a positive look-behind fails and a negative one passes;
  // with the literal ab, pos 1 has only one character before it.
  if (pos < k) return positive ? -1 : NFANodeT<Ch>::step(this->next, input, matcher, pos);
  bool equal = input.compare(pos - k, k, literal) == 0;
  if (equal != positive) return -1;
  return NFANodeT<Ch>::step(this->next, input, matcher, pos);
}

template <class Ch>
void NFALookBehindNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(str=%s, pos=%s)\n", 2 * indent, ' ', this->className().c_str(), Printable(literal).c_str(),
              Bool(positive));
}

// ---- anchors --------------------------------------------------------------

template <class Ch>
int NFAStartOfLineNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  // pos == 0 is tested first, so input[pos - 1] is never read before the start.
  if (pos == 0 || IsLineTerminator(input[pos - 1])) return NFANodeT<Ch>::step(this->next, input, matcher, pos);
  return -1;
}

template <class Ch>
int NFAEndOfLineNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  if (pos >= static_cast<int>(input.size()) || IsLineTerminator(input[pos]))
    return NFANodeT<Ch>::step(this->next, input, matcher, pos);
  return -1;
}

template <class Ch>
int NFAStartOfInputNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  return pos == 0 ? NFANodeT<Ch>::step(this->next, input, matcher, pos) : -1;
}

template <class Ch>
int NFAEndOfInputNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  const int n = static_cast<int>(input.size());
  bool at_end = pos == n;
  if (!at_end && allowTerminator) {
    // With allowTerminator, one final \n or \r, or a final \r\n, may follow; over ab\r\n (n = 4),
    // positions 2, 3 and 4 all pass.
    at_end = (pos == n - 1 && IsLineTerminator(input[pos])) ||
             (pos == n - 2 && input[pos] == Ch('\r') && input[pos + 1] == Ch('\n'));
  }
  return at_end ? NFANodeT<Ch>::step(this->next, input, matcher, pos) : -1;
}

template <class Ch>
void NFAEndOfInputNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(term=%s)\n", 2 * indent, ' ', this->className().c_str(), Bool(allowTerminator));
}

template <class Ch>
int NFAWordBoundaryNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  // A boundary is where letter-ness changes between the characters around pos, with the missing
  // character before 0 counted as a non-letter. At the end of the input the test is skipped and
  // the node passes for either polarity, so \b over ab cd passes at 0, 2, 3 and 5.
  if (pos < static_cast<int>(input.size())) {
    bool before = pos > 0 && IsAsciiLetter(input[pos - 1]);
    bool after = IsAsciiLetter(input[pos]);
    if ((before != after) != positive) return -1;
  }
  return NFANodeT<Ch>::step(this->next, input, matcher, pos);
}

template <class Ch>
void NFAWordBoundaryNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(pos=%s)\n", 2 * indent, ' ', this->className().c_str(), Bool(positive));
}

template <class Ch>
int NFAEndOfMatchNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  // anchor is set by the matcher to where the current search began.
  return pos == matcher.state().anchor ? NFANodeT<Ch>::step(this->next, input, matcher, pos) : -1;
}

// ---- groups ---------------------------------------------------------------

template <class Ch>
int NFAReferenceNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  MatchState& state = matcher.state();
  // A reference to group 0, to an index out of range, or to a group that is unset or empty matches
  // the empty text and moves on.
  if (group > 0 && group < state.groupCount) {
    int s = state.groupStarts[group];
    int e = state.groupEnds[group];
    if (s >= 0 && e > s) {
      int k = e - s;
      if (pos + k > static_cast<int>(input.size())) return -1;
      // Compares the input at pos against its own span s..e, so a group captured over 3..5 needs
      // the same two characters at pos.
      if (input.compare(pos, k, input, s, k) != 0) return -1;
      return NFANodeT<Ch>::step(this->next, input, matcher, pos + k);
    }
  }
  return NFANodeT<Ch>::step(this->next, input, matcher, pos);
}

template <class Ch>
void NFAReferenceNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(gi=%d)\n", 2 * indent, ' ', this->className().c_str(), group);
}

template <class Ch>
int NFAGroupHeadNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  int* starts = matcher.state().groupStarts;
  // The old start comes back if the rest fails, so an abandoned path leaves no capture behind; on
  // success the value stays, since the rest of the pattern has already matched.
  int saved = starts[group];
  starts[group] = pos;
  int r = NFANodeT<Ch>::step(this->next, input, matcher, pos);
  if (r < 0) starts[group] = saved;
  return r;
}

template <class Ch>
bool NFAGroupHeadNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return this->next->mayStartAt(input, pos);
}

template <class Ch>
void NFAGroupHeadNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(gi=%d)\n", 2 * indent, ' ', this->className().c_str(), group);
}

template <class Ch>
int NFAGroupTailNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  int* ends = matcher.state().groupEnds;
  // The same save and restore as the head, applied to the end.
  int saved = ends[group];
  ends[group] = pos;
  int r = NFANodeT<Ch>::step(this->next, input, matcher, pos);
  if (r < 0) ends[group] = saved;
  return r;
}

template <class Ch>
bool NFAGroupTailNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  return this->next->mayStartAt(input, pos);
}

template <class Ch>
void NFAGroupTailNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(gi=%d)\n", 2 * indent, ' ', this->className().c_str(), group);
}

template <class Ch>
int NFAGroupLoopPrologueNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher,
                                         int pos) const {
  MatchState& state = matcher.state();
  // Entering the loop resets its counters for this pass; restoring them on failure gives an
  // enclosing iteration back the state it had.
  int count = state.loopCounts[group], mark = state.loopMarks[group], start = state.loopStarts[group];
  state.loopCounts[group] = 0;
  state.loopMarks[group] = 0;
  // Setting the start to -1 keeps the first arrival at the loop node from reading as an empty
  // iteration, since pos is never below 0.
  state.loopStarts[group] = -1;
  int r = NFANodeT<Ch>::step(this->next, input, matcher, pos);
  if (r < 0) {
    state.loopCounts[group] = count;
    state.loopMarks[group] = mark;
    state.loopStarts[group] = start;
  }
  return r;
}

template <class Ch>
void NFAGroupLoopPrologueNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(gi=%d)\n", 2 * indent, ' ', this->className().c_str(), group);
}

template <class Ch>
void NFAGroupLoopNodeT<Ch>::collectInner(std::set<const NFANodeT<Ch>*>& nodes) const {
  inner->collectNodes(nodes);
}

template <class Ch>
int NFAGroupLoopNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  MatchState& state = matcher.state();
  const int g = group;
  int& count = state.loopCounts[g];
  int& start = state.loopStarts[g];
  // loopStarts holds where the current iteration began; arriving here at or before that point
  // means the body consumed nothing.
  const bool empty = start >= pos;  // the iteration that just ended consumed nothing
  auto step = [&](const NFANodeT<Ch>* node) { return NFANodeT<Ch>::step(node, input, matcher, pos); };

  // Below min, another iteration is required; its count and start are undone if it fails.
  if (!empty && count < min) {
    ++count;
    int saved = start;
    start = pos;
    int r = step(inner);
    if (r < 0) start = saved, --count;
    return r;
  }
  // An empty iteration leaves the loop even below min, and the successor runs instead of another
  // pass.
  if (empty || count >= max) return step(this->next);

  switch (kind_) {
    // Greedy: one more iteration first, then the successor with that iteration undone.
    case kGreedyLoop: {
      int saved = start;
      start = pos;
      ++count;
      int r = step(inner);
      if (r >= 0) return r;
      start = saved;
      --count;
      return step(this->next);
    }
    // Lazy: the successor first, and one more iteration only if it fails.
    case kLazyLoop: {
      int r = step(this->next);
      if (r >= 0) return r;
      int saved = start;
      start = pos;
      ++count;
      r = step(inner);
      if (r < 0) start = saved, --count;
      return r;
    }
    case kPossessiveLoop: {
      int saved = start;
      // Each deeper iteration overwrites the mark with its own count, and nothing here restores
      // it. After a failure, only the frame whose count still equals the mark, the deepest one,
      // tries the successor; shallower frames return -1 without trying it.
      state.loopMarks[g] = count;
      start = pos;
      ++count;
      int r = step(inner);
      if (r >= 0) return r;
      --count;
      start = saved;
      if (count == state.loopMarks[g]) return step(this->next);
      return r;
    }
    // An unknown kind never matches.
    default: return -1;
  }
}

template <class Ch>
void NFAGroupLoopNodeT<Ch>::dumpSelf(int indent) const {
  static const char* const kNames[] = {"greedy", "reluctant", "possessive"};
  // Any kind outside 0..2 prints as unknown.
  const char* type = (kind_ >= 0 && kind_ <= 2) ? kNames[kind_] : "unknown";
  std::printf("%*c%s(gi=%d, min=%d, max=%d, type=%s)\n", 2 * indent, ' ', this->className().c_str(), group, min, max,
              type);
}

// ---- quantifiers ------------------------------------------------------------

template <class Ch>
void NFAQuantifierNodeT<Ch>::collectInner(std::set<const NFANodeT<Ch>*>& nodes) const {
  inner->collectNodes(nodes);
}

template <class Ch>
void NFAQuantifierNodeT<Ch>::dumpSelf(int indent) const {
  std::printf("%*c%s(min=%d, max=%d)\n", 2 * indent, ' ', this->className().c_str(), min, max);
  std::printf("%*cinner\n", 2 * indent + 2, ' ');
  inner->dump(indent + 2);
}

template <class Ch>
bool NFAQuantifierNodeT<Ch>::mayStartAt(const typename NFANodeT<Ch>::String& input, int pos) const {
  // Only a quantifier that needs at least one single-character occurrence can reject a position
  // early; otherwise it returns true, because zero occurrences may match anywhere or the body
  // cannot be probed.
  return min > 0 && singleInner ? inner->mayStartAt(input, pos) : true;
}

template <class Ch>
int NFAQuantifierNodeT<Ch>::matchMin(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos) const {
  if (singleInner) {
    const int n = static_cast<int>(input.size());
    // limit is clamped to the input, so min 3 at pos 8 of 10 can scan only 2 characters and fails.
    int limit = (n - pos < min) ? n : pos + min;
    int end = inner->scanOnes(input, pos, limit);
    return end - pos == min ? end : -1;
  }
  for (int i = 0; i < min; ++i) {
    int r = NFANodeT<Ch>::step(inner, input, matcher, pos);
    // -1 fails; an occurrence that consumes nothing returns pos at once, so the remaining required
    // occurrences count as empty.
    if (r <= pos) return r;
    pos = r;
  }
  return pos;
}

// Loops over single-character inner nodes give the same results as the
// recursive rules below: such an occurrence either fails or consumes one
// character.

template <class Ch>
int NFAGreedyQuantifierNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher,
                                        int pos) const {
  int m = this->matchMin(input, matcher, pos);
  if (m == -1) return -1;
  // Multi-character bodies take the recursive path; single-character bodies scan a run and walk
  // back from its end.
  if (!this->singleInner) return matchMore(input, matcher, m, this->min);
  // A fixed count has nothing to give back.
  if (this->min >= this->max) return NFANodeT<Ch>::step(this->next, input, matcher, m);
  const int n = static_cast<int>(input.size());
  const int room = this->max - this->min;
  // The run may take at most max - min more characters, clamped to the input.
  const int limit = (n - m <= room) ? n : m + room;
  int end = this->inner->scanOnes(input, m, limit);
  if (this->failureSlot < 0) {
    // A negative slot keeps no interval. Tries the successor from the longest run down to m,
    // skipping positions its first node rejects: a* then c at 0 over aab scans to 2, and
    // mayStartAt rejects 2, 1 and 0 without calling the successor.
    for (int p = end;; --p) {
      if (this->next->mayStartAt(input, p)) {
        int r = NFANodeT<Ch>::step(this->next, input, matcher, p);
        if (r != -1 || matcher.state().aborted) return r;
      }
      if (p == m) return -1;
    }
  }
  // The same walk, skipping the positions where the successor already
  // failed in this search. In a pattern without back references and group
  // loops the successor's outcome at a position does not depend on how the
  // match got there, so a skipped position would fail again. This keeps
  // nested ".*" loops over a long line from rescanning it once per choice
  // made before them.
  MatchState& state = matcher.state();
  int& lo = state.failLo[this->failureSlot];
  int& hi = state.failHi[this->failureSlot];
  for (int p = end; p >= m; --p) {
    // Jumping to lo and then decrementing resumes at lo - 1: with [3, 7] known, m = 0 and end = 9,
    // the walk tries 9 and 8, then 2, 1 and 0.
    if (p >= lo && p <= hi) {
      p = lo;  // continues below lo
      continue;
    }
    if (this->next->mayStartAt(input, p)) {
      int r = NFANodeT<Ch>::step(this->next, input, matcher, p);
      // An abort returns before the interval is widened, since not every position was tried.
      if (r != -1 || state.aborted) return r;
    }
  }
  // Every position from m to end has failed: widen the known interval, or
  // start a new one when the two do not touch.
  if (lo <= hi && lo <= end + 1 && hi + 1 >= m) {
    if (m < lo) lo = m;
    if (end > hi) hi = end;
  } else {
    lo = m;
    hi = end;
  }
  return -1;
}

template <class Ch>
int NFAGreedyQuantifierNodeT<Ch>::matchMore(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher, int pos,
                                            int count) const {
  // At max, the body is not tried again.
  if (count >= this->max) return NFANodeT<Ch>::step(this->next, input, matcher, pos);
  int r = NFANodeT<Ch>::step(this->inner, input, matcher, pos);
  // Only a non-empty occurrence recurses, so an empty body cannot repeat; as the frames unwind,
  // the successor is tried with one occurrence fewer each time, longest first.
  if (r != -1 && r > pos) {
    // This recursion calls matchMore directly instead of going through step, so it checks the
    // stack floor itself.
    if (BelowStackFloor(matcher.state().stackFloor)) {
      matcher.state().aborted = true;
      return -1;
    }
    int r2 = matchMore(input, matcher, r, count + 1);
    if (r2 != -1) return r2;
  }
  return NFANodeT<Ch>::step(this->next, input, matcher, pos);
}

template <class Ch>
int NFALazyQuantifierNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher,
                                      int pos) const {
  int m = this->matchMin(input, matcher, pos);
  if (m == -1) return -1;
  const bool single = this->singleInner;
  const int n = static_cast<int>(input.size());
  // Each round tries the successor first and then exactly one more occurrence, for at most max -
  // min extra occurrences.
  for (int i = this->min; i < this->max; ++i) {
    int r = NFANodeT<Ch>::step(this->next, input, matcher, m);
    if (r != -1 || matcher.state().aborted) return r;
    int d;
    if (single) {
      // A single-character body is tested in place instead of being stepped into.
      d = (m < n && this->inner->matchesOne(input[m])) ? m + 1 : -1;
    } else {
      d = NFANodeT<Ch>::step(this->inner, input, matcher, m);
    }
    // A failed or empty occurrence ends the attempt with no match.
    if (d <= m) return -1;
    m = d;
  }
  return NFANodeT<Ch>::step(this->next, input, matcher, m);
}

template <class Ch>
int NFAPossessiveQuantifierNodeT<Ch>::match(const typename NFANodeT<Ch>::String& input, MatcherT<Ch>& matcher,
                                            int pos) const {
  int m = this->matchMin(input, matcher, pos);
  if (m == -1) return -1;
  if (this->singleInner) {
    if (this->min < this->max) {
      const int n = static_cast<int>(input.size());
      const int room = this->max - this->min;
      // A single-character body takes the longest run, clamped to max - min and to the input, and
      // never gives any of it back.
      m = this->inner->scanOnes(input, m, (n - m <= room) ? n : m + room);
    }
    return NFANodeT<Ch>::step(this->next, input, matcher, m);
  }
  for (int i = this->min; i < this->max; ++i) {
    int d = NFANodeT<Ch>::step(this->inner, input, matcher, m);
    // A failed or empty occurrence stops the loop; the successor then runs from the last position
    // only, with no retry at fewer occurrences.
    if (d <= m) return NFANodeT<Ch>::step(this->next, input, matcher, m);
    m = d;
  }
  return NFANodeT<Ch>::step(this->next, input, matcher, m);
}

// Explicit instantiations for char and wchar_t, the two character types the matcher is built for.
#define FCHBA_INSTANTIATE(Node) \
  template class Node<char>;    \
  template class Node<wchar_t>;
FCHBA_INSTANTIATE(NFANodeT)
FCHBA_INSTANTIATE(NFAStartNodeT)
FCHBA_INSTANTIATE(NFAEndNodeT)
FCHBA_INSTANTIATE(NFASubStartNodeT)
FCHBA_INSTANTIATE(NFAAcceptNodeT)
FCHBA_INSTANTIATE(NFACharNodeT)
FCHBA_INSTANTIATE(NFACICharNodeT)
FCHBA_INSTANTIATE(NFAClassNodeT)
FCHBA_INSTANTIATE(NFACIClassNodeT)
FCHBA_INSTANTIATE(NFAQuoteNodeT)
FCHBA_INSTANTIATE(NFACIQuoteNodeT)
FCHBA_INSTANTIATE(NFAOrNodeT)
FCHBA_INSTANTIATE(NFALookAheadNodeT)
FCHBA_INSTANTIATE(NFALookBehindNodeT)
FCHBA_INSTANTIATE(NFAStartOfLineNodeT)
FCHBA_INSTANTIATE(NFAEndOfLineNodeT)
FCHBA_INSTANTIATE(NFAStartOfInputNodeT)
FCHBA_INSTANTIATE(NFAEndOfInputNodeT)
FCHBA_INSTANTIATE(NFAWordBoundaryNodeT)
FCHBA_INSTANTIATE(NFAEndOfMatchNodeT)
FCHBA_INSTANTIATE(NFAReferenceNodeT)
FCHBA_INSTANTIATE(NFAGroupHeadNodeT)
FCHBA_INSTANTIATE(NFAGroupTailNodeT)
FCHBA_INSTANTIATE(NFAGroupLoopPrologueNodeT)
FCHBA_INSTANTIATE(NFAGroupLoopNodeT)
FCHBA_INSTANTIATE(NFAQuantifierNodeT)
FCHBA_INSTANTIATE(NFAGreedyQuantifierNodeT)
FCHBA_INSTANTIATE(NFALazyQuantifierNodeT)
FCHBA_INSTANTIATE(NFAPossessiveQuantifierNodeT)
#undef FCHBA_INSTANTIATE

}  // namespace fchba
