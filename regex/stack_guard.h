// Keeps the recursive matcher off the end of the thread's stack.
//
// The matcher recurses once per node on the current path (repetitions of a
// single character run as loops and do not count). Before every step it
// compares its frame address with StackFloor(): the lowest address of the
// calling thread's stack plus a reserve of kStackReserve bytes. A step that
// would go below the floor abandons the whole attempt, which then reports
// no match. The reserve leaves room for the frames of the operation that
// started the match and for a step's own frame, also with the larger frames
// of sanitizer builds.
#pragma once

#include <cstddef>

namespace fchba {

inline constexpr size_t kStackReserve = 256 * 1024;

// Where the stack bounds cannot be read, only kFallbackBudget bytes below
// the frame that first asked are used.
inline constexpr size_t kFallbackBudget = 512 * 1024;

// Computed once per thread. A caller running on some other stack (a
// coroutine, say) gets kFallbackBudget bytes below its own frame instead.
const char* StackFloor();

inline bool BelowStackFloor(const char* floor) { return static_cast<const char*>(__builtin_frame_address(0)) < floor; }

}  // namespace fchba
