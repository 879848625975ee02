#include "vendors/emulex_component.h"

namespace EmulexComp {

CComponent::CComponent() = default;

CComponent::~CComponent() = default;

}  // namespace EmulexComp
