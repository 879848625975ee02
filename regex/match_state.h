// The state of one search, owned by a matcher and read and written by the
// nodes. Every array has one entry per group index from -hiddenGroups to
// groupCount - 1; the pointers address index 0, so negative (non-capturing)
// indices work directly.
#pragma once

#include <vector>

namespace fchba {

struct MatchState {
  void resize(int groupCount, int hiddenGroups);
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

  // Set when a step would have run below stackFloor: the attempt is
  // abandoned and every further step fails at once.
  const char* stackFloor = nullptr;
  bool aborted = false;

 private:
  std::vector<int> storage_;
};

}  // namespace fchba
