// The component for Emulex adapters. It does not use the management
// libraries: it unpacks the Emulex flash kit found in the working folder,
// asks the kit's script for one line per adapter, and flashes through the
// same script.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/base_component.h"

namespace EmulexComp {

// The pattern that reads one adapter line of the kit's query output.
// Groups: 1 adapter name, 2 PCI device, 3 PCI vendor, 4 subsystem,
// 5 subsystem vendor, 6 firmware, 7 boot code.
inline constexpr char kQueryLinePattern[] =
    "HBA=(.+),.*PCI ID=(\\w{1,4}),.*VID=(\\w{1,4}),.*SSID=(\\w{1,4}),.*SVID=(\\w{1,4}),.*Firmware=(\\w+),"
    ".*Boot Code=(\\w+).*";

class CComponent : public CBaseCmp {
 public:
  CComponent();
  // A component whose log is written to another path (tests).
  explicit CComponent(std::string logPath);
  ~CComponent() override;

  // Unpacks the kit and queries it: one DiscoveredDevice per adapter line
  // whose key the catalogue lists. False only when the kit could not be
  // prepared; finding no adapter is not a failure.
  bool Discover() override;
  // The text up to its first blank.
  std::wstring NormalizeVersion(std::wstring version) override;
  // Unzips the kit (replacing what an earlier run unpacked) and makes its
  // script executable; always 0.
  int PrepareKit() override;
  // Runs the kit's script in update mode (/f when forced) with its output
  // appended to the log; returns ResultForEngineExitCode of its exit code.
  int Flash() override;

  // The text with "0" prepended up to four characters; longer texts are
  // returned unchanged.
  static std::string PadToFour(const std::string& text);

 private:
  // Appends the device that a matched query line describes (groups 1 to 7)
  // when the catalogue lists its key.
  void AddDevice(const std::vector<std::string>& groups);
};

// The component's result for an exit code of the kit's script: 0 gives 1
// (flashed), 1 gives 3 (nothing done), 2 to 6 give 7 (failed); every other
// code passes through.
int ResultForEngineExitCode(int exitCode);

}  // namespace EmulexComp
