// The component for QLogic adapters. Until its vendor operations arrive it
// keeps the base discovery, matching and flash.
#pragma once

#include <string>

#include "driver/base_component.h"

namespace QLogicComp {

class CComponent : public CBaseCmp {
 public:
  CComponent();
  // A component whose log is written to another path (tests).
  explicit CComponent(std::string logPath);
  ~CComponent() override;
};

}  // namespace QLogicComp
