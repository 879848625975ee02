#include "regex/stack_guard.h"

#include <pthread.h>

#include <cstdint>

namespace fchba {
namespace {

const char* ComputeStackFloor() {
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
      return room > 2 * kStackReserve ? low + kStackReserve : low + room / 2;
    }
  }
  uintptr_t top = reinterpret_cast<uintptr_t>(here);
  return top > kFallbackBudget ? here - kFallbackBudget : here;
}

}  // namespace

const char* StackFloor() {
  thread_local const char* floor = ComputeStackFloor();
  return floor;
}

}  // namespace fchba
