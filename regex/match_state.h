// The state of one search, owned by a matcher and read and written by the
// nodes. Every array has one entry per group index from -hiddenGroups to
// groupCount - 1; the pointers address index 0, so negative (non-capturing)
// indices work directly.
#pragma once

#include <vector>

namespace fchba {

struct MatchState {
  void resize(int groupCount, int hiddenGroups, int failureSlots = 0);
  // anchor 0; starts, ends and loop counts of the capturing groups and the
  // loop counts of the hidden groups unset.
  void clearGroups();

  int groupCount = 0;
  int hiddenGroups = 0;
  int* groupStarts = nullptr;
  int* groupEnds = nullptr;
  int* loopCounts = nullptr;
  int* loopStarts = nullptr;
  int* loopMarks = nullptr;
  int anchor = 0;
  bool wholeMode = false;

  // One interval of positions per greedy character loop where the loop's
  // successor is known to fail in this search (empty: lo > hi). Only kept
  // for patterns whose match at a position never depends on the groups
  // captured or the loops counted on the way there (see PatternT).
  int failureSlots = 0;
  int* failLo = nullptr;
  int* failHi = nullptr;
  void clearFailures();

  // Set when a step would have run below stackFloor: the attempt is
  // abandoned and every further step fails at once.
  const char* stackFloor = nullptr;
  bool aborted = false;

 private:
  std::vector<int> storage_;
};

}  // namespace fchba
