// Linked into a test build of the QLogic executable: adapter enumeration
// counts as hung after 5 seconds instead of 60, so that the fault table's
// rows with a hanging vendor library end quickly.
#include <chrono>

#include "discovery/hba_layer_testing.h"

namespace {

const bool kShortened = (SetEnumerationTimeLimitForTesting(std::chrono::seconds(5)), true);

}  // namespace
