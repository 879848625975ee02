// The run sequence: catalogue, operating system, discovery, then either the
// self-discovery report or the flash, with the progress lines of the log.
#pragma once

#include "driver/base_component.h"

// Runs the component's operations in order and returns the exit code.
int RunSequence(CBaseCmp& component);
