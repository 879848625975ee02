/*
 * Drives a compiled pattern over one input and keeps the outcome in its MatchState, where group
 * 0's start and end also serve as the cursor for findNext. wholeMatch, findFirst and findNext each
 * reset the groups, set the anchor and call search, which runs the pattern's head node and turns
 * an aborted run into -1. found_ and exhausted_ decide whether findNext starts over, moves on or
 * keeps failing. The group accessors and expandReplacement only read the latest results.
 */
#include "regex/matcher.h"

#include <climits>

#include "regex/char_traits.h"
#include "regex/nodes.h"
#include "regex/pattern.h"
#include "regex/stack_guard.h"

namespace fchba {

template <class Ch>
MatcherT<Ch>::MatcherT(const PatternT<Ch>* pattern, const String& input) : pattern_(pattern), input_(input) {
  state_.resize(pattern->groupCount(), pattern->hiddenCount(), pattern->failureSlots());
  // Before any search, every capturing group reads as the empty text at 0.
  for (int g = 0; g < state_.groupCount; ++g) state_.groupStarts[g] = state_.groupEnds[g] = 0;
}

// Positions are ints: an input longer than INT_MAX - 1 never matches.
template <class Ch>
int MatcherT<Ch>::search(int pos) {
  if (input_.size() >= static_cast<size_t>(INT_MAX)) return -1;
  if (!pattern_->mayMatchFrom(input_, pos)) {
    // In whole mode, groupStarts[0] keeps the 0 that wholeMatch set.
    if (state_.wholeMode) return -1;
    state_.groupStarts[0] = -1;
    return -1;
  }
  state_.stackFloor = StackFloor();
  state_.aborted = false;
  // The failure intervals describe one search; carried into the next one, they would skip
  // positions that search has not tried.
  state_.clearFailures();
  int r = NFANodeT<Ch>::step(pattern_->head(), input_, *this, pos);
  return state_.aborted ? -1 : r;
}

template <class Ch>
bool MatcherT<Ch>::wholeMatch() {
  state_.wholeMode = true;
  found_ = false;
  exhausted_ = false;
  state_.clearGroups();
  state_.anchor = 0;
  state_.groupStarts[0] = 0;
  int r = search(0);
  if (r < 0) {
    for (int g = 1; g < state_.groupCount; ++g) state_.groupStarts[g] = state_.groupEnds[g] = -1;
    state_.groupEnds[0] = -1;
  }
  return r == static_cast<int>(input_.size());
}

template <class Ch>
bool MatcherT<Ch>::findFirst() {
  state_.wholeMode = false;
  exhausted_ = false;
  state_.clearGroups();
  state_.anchor = 0;
  int r = search(0);
  state_.groupEnds[0] = r;
  if (r < 0) {
    exhausted_ = true;
    return false;
  }
  found_ = true;
  return true;
}

template <class Ch>
bool MatcherT<Ch>::findNext() {
  if (!found_) return findFirst();
  if (exhausted_) return false;
  const int s = state_.groupStarts[0], e = state_.groupEnds[0];
  state_.wholeMode = false;
  state_.clearGroups();
  // An empty match at 2..2 resumes at 3, so the same empty match is not found again.
  const int p = e + (s == e ? 1 : 0);
  state_.groupStarts[0] = p;
  // No search starts at the end of the input, though a search started earlier may still match
  // there.
  if (p >= static_cast<int>(input_.size())) {
    exhausted_ = true;
    return false;
  }
  // anchor is the only position an end-of-match node accepts.
  state_.anchor = p;
  int r = search(p);
  state_.groupEnds[0] = r;
  if (r < 0) exhausted_ = true;
  return r >= 0;
}

template <class Ch>
std::vector<std::basic_string<Ch>> MatcherT<Ch>::findAll() {
  restart();
  std::vector<String> texts;
  while (findNext()) texts.push_back(groupText(0));
  return texts;
}

template <class Ch>
void MatcherT<Ch>::restart() {
  state_.clearGroups();
  found_ = false;
  exhausted_ = false;
}

template <class Ch>
void MatcherT<Ch>::setInput(const String& text) {
  input_ = text;
  restart();
}

template <class Ch>
int MatcherT<Ch>::groupStart(int group) const {
  return (group < 0 || group >= state_.groupCount) ? -1 : state_.groupStarts[group];
}

template <class Ch>
int MatcherT<Ch>::groupEnd(int group) const {
  return (group < 0 || group >= state_.groupCount) ? -1 : state_.groupEnds[group];
}

template <class Ch>
std::basic_string<Ch> MatcherT<Ch>::groupText(int group) const {
  int s = groupStart(group), e = groupEnd(group);
  if (s < 0 || e < s || static_cast<size_t>(e) > input_.size()) return String();
  return input_.substr(s, e - s);
}

template <class Ch>
std::vector<std::basic_string<Ch>> MatcherT<Ch>::groupTexts(bool includeWhole) const {
  std::vector<String> texts;
  for (int g = includeWhole ? 0 : 1; g < state_.groupCount; ++g) texts.push_back(groupText(g));
  return texts;
}

template <class Ch>
std::basic_string<Ch> MatcherT<Ch>::expandReplacement(const String& replacement) const {
  String out;
  const size_t n = replacement.size();
  for (size_t i = 0; i < n; ++i) {
    Ch c = replacement[i];
    if (c != Ch('\\')) {
      out += c;
    } else if (i + 1 == n) {
      out += c;
    } else if (IsAsciiDigit(replacement[i + 1])) {
      long long group = 0;
      while (i + 1 < n && IsAsciiDigit(replacement[i + 1])) {
        group = group * 10 + (replacement[++i] - Ch('0'));
        // Clamping keeps the sum in range; the digits form one number, so a backslash followed by
        // 01 refers to group 1.
        if (group > INT_MAX) group = INT_MAX;  // no such group: adds nothing
      }
      out += groupText(static_cast<int>(group));
    } else {
      out += replacement[++i];
    }
  }
  return out;
}

template class MatcherT<char>;
template class MatcherT<wchar_t>;

}  // namespace fchba
