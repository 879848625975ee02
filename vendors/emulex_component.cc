#include "vendors/emulex_component.h"

namespace EmulexComp {

CComponent::CComponent() = default;

CComponent::CComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

CComponent::~CComponent() = default;

}  // namespace EmulexComp
