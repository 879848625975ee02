#include "vendors/qlogic_component.h"

namespace QLogicComp {

CComponent::CComponent() = default;

CComponent::CComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

CComponent::~CComponent() = default;

}  // namespace QLogicComp
