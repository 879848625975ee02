// The component for QLogic adapters. Until its vendor operations arrive it
// keeps the base discovery, matching and flash.
#pragma once

#include "driver/base_component.h"

namespace QLogicComp {

class CComponent : public CBaseCmp {
 public:
  CComponent();
  ~CComponent() override;
};

}  // namespace QLogicComp
