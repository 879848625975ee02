#include "driver/flash_engine.h"

#include <sys/wait.h>

int EngineExitCode(int waitStatus) {
  if (waitStatus == -1) return 255;
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return (waitStatus & 0xff00) >> 8;
}
