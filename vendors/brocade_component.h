// The component for Brocade adapters: the base discovery and exact catalogue
// match, one boot ROM item per matched adapter under the adapter's own key,
// the version read as the last dotted quad of the reported text, and the
// flash utility bcu.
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

  // The dotted quad that starts furthest to the right ("BIOS 3.0.0.0 built
  // 2" gives "3.0.0.0"; its first number keeps only its last digit, so
  // "12.1.0.3" gives "2.1.0.3"); the text unchanged when it holds none.
  std::wstring NormalizeVersion(std::wstring version) override;
  // One device per matched adapter, carrying the adapter key.
  void BuildDeviceList() override;
  // Runs "./bcu boot --update bfa_boot_fw -a [force]": 1 when it exits
  // with 0, 7 otherwise.
  int Flash() override;
};

}  // namespace BrocadeComp
