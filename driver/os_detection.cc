// TEMPORARY PLACEHOLDER: no distribution is classified until the detection
// on the narrow regular-expression engine replaces this file.
#include "driver/base_component.h"

int CBaseCmp::DetectOperatingSystem() { return 0; }
