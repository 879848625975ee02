// The component for Brocade adapters. Until its vendor operations arrive it
// behaves as the base component.
#pragma once

#include <string>

#include "driver/base_component.h"

namespace BrocadeComp {

class CComponent : public CBaseCmp {
 public:
  CComponent();
  // A component whose log is written to another path (tests).
  explicit CComponent(std::string logPath);
  ~CComponent() override;
};

}  // namespace BrocadeComp
