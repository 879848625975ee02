// The component for Emulex adapters. Until its vendor operations arrive it
// behaves as the base component.
#pragma once

#include "driver/base_component.h"

namespace EmulexComp {

class CComponent : public CBaseCmp {
 public:
  CComponent();
  ~CComponent() override;
};

}  // namespace EmulexComp
