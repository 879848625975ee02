// The component for QLogic adapters: the base discovery, a catalogue match
// that also accepts a device_id containing the adapter key, one boot ROM item
// per matched adapter, and the flash engine orvaqlafwupdate.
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

  // Cuts the text at its first blank and drops the first "v.":
  // "v.2.02 (x86)" becomes "2.02".
  std::wstring NormalizeVersion(std::wstring version) override;
  // The base rule first; then the first catalogue device whose device_id
  // contains the key, ignoring letter case. An empty key never matches by
  // containment.
  int FindReferenceIndex(std::wstring key) override;
  // One device per matched adapter, carrying the catalogue's device_id.
  void BuildDeviceList() override;
  // Runs "./orvaqlafwupdate [/s] [/f]" and maps its exit code
  // (ResultForEngineExitCode).
  int Flash() override;
};

// The component's result for an exit code of the flash engine: 0 gives 1
// (flashed), 1 gives 3 (nothing done), 2 to 10, 14, 16 and 17 give 7
// (failed); every other code passes through.
int ResultForEngineExitCode(int exitCode);

}  // namespace QLogicComp
