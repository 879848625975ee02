#include "vendors/brocade_component.h"

namespace BrocadeComp {

CComponent::CComponent() = default;

CComponent::CComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

CComponent::~CComponent() = default;

}  // namespace BrocadeComp
