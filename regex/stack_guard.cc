/*
 * Finds the lowest stack address the matcher may reach, computing it once per thread from the
 * pthread stack attributes. The floor sits kStackReserve above the stack's low end, or halfway
 * down the remaining room when less than twice the reserve is left. StackFloor rechecks the
 * current frame against the cached bounds and, on an unknown or foreign stack, uses
 * kFallbackBudget below that frame.
 */
#include "regex/stack_guard.h"

#include <pthread.h>

#include <cstdint>

namespace fchba {
namespace {

struct StackBounds {
  const char* floor;
  const char* top;
};

const char* FallbackFloor(const char* here) {
  uintptr_t address = reinterpret_cast<uintptr_t>(here);
  return address > kFallbackBudget ? here - kFallbackBudget : here;
}

StackBounds ComputeStackBounds() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    const char* low = static_cast<const char*>(base);
    if (rc == 0 && low != nullptr && here > low && here <= low + size) {
      size_t room = static_cast<size_t>(here - low);
      // With 300 KiB between the frame and the low end, which is under 2 × 256 KiB, the floor is
      // low + 150 KiB.
      return {room > 2 * kStackReserve ? low + kStackReserve : low + room / 2, low + size};
    }
  }
  return {FallbackFloor(here), nullptr};
}

}  // namespace

const char* StackFloor() {
  thread_local const StackBounds bounds = ComputeStackBounds();
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  if (bounds.top == nullptr || here < bounds.floor || here > bounds.top) return FallbackFloor(here);
  return bounds.floor;
}

}  // namespace fchba
