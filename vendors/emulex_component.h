// The component for Emulex adapters. Its vendor operations are added separately; until then it behaves as the base component.
#pragma once

#include "driver/base_component.h"

namespace EmulexComp {

class CComponent : public CBaseCmp {
 public:
  CComponent();
  ~CComponent() override;
};

}  // namespace EmulexComp
