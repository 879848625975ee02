#include "vendors/brocade_component.h"

namespace BrocadeComp {

CComponent::CComponent() = default;

CComponent::~CComponent() = default;

}  // namespace BrocadeComp
