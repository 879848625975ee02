/*
 * Packs every per-search array of a MatchState into one vector; resize must come before the other
 * calls, since all pointers address storage_ and a later resize may move them.
 */
#include "regex/match_state.h"

#include <algorithm>

namespace fchba {

void MatchState::resize(int count, int hidden, int slots) {
  groupCount = count;
  hiddenGroups = hidden;
  failureSlots = slots;
  size_t width = static_cast<size_t>(count + hidden);
  // Example: 2 groups, 1 hidden group and 3 slots give width 3 and 5*3 + 2*3 = 21 ints.
  storage_.assign(5 * width + 2 * static_cast<size_t>(slots), -1);
  int* base = storage_.data() + hidden;
  groupStarts = base;
  groupEnds = base + width;
  loopCounts = base + 2 * width;
  loopStarts = base + 3 * width;
  loopMarks = base + 4 * width;
  failLo = storage_.data() + 5 * width;
  failHi = failLo + slots;
  clearFailures();
}

void MatchState::clearFailures() {
  std::fill(failLo, failLo + failureSlots, 1);
  std::fill(failHi, failHi + failureSlots, 0);
}

void MatchState::clearGroups() {
  anchor = 0;
  std::fill(groupStarts, groupStarts + groupCount, -1);
  std::fill(groupEnds, groupEnds + groupCount, -1);
  std::fill(loopCounts - hiddenGroups, loopCounts + groupCount, -1);
}

}  // namespace fchba
