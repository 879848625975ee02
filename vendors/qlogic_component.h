// The component for QLogic adapters; it keeps the base discovery, matching and flash until the vendor operations arrive.
#pragma once

#include "driver/base_component.h"

namespace QLogicComp {

class CComponent : public CBaseCmp {
 public:
  CComponent();
  ~CComponent() override;
};

}  // namespace QLogicComp
