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
  // Removes the folder the kit was unpacked into.
  ~CComponent() override;

  // Prepares the kit and reads its query: one DiscoveredDevice per adapter
  // line whose key the catalogue lists. False only when the kit could not
  // be prepared; finding no adapter is not a failure.
  bool Discover() override;
  // The text up to its first blank.
  std::wstring NormalizeVersion(std::wstring version) override;
  // Unpacks the one kit archive of the working folder into a new folder of
  // this run's own, makes the script of the one kit folder found there
  // executable and runs its query. 0 when all of it worked; otherwise 1,
  // after "FAILED!": no archive or more than one, an archive that does not
  // unpack, no kit folder or more than one, a query that cannot be
  // started or writes more than kQueryOutputLimit bytes.
  int PrepareKit() override;
  // Runs the kit's script in update mode (/f when forced) with its output
  // appended to the log; returns ResultForEngineExitCode of its exit code.
  int Flash() override;

  // The text with "0" prepended up to four characters; longer texts are
  // returned unchanged.
  static std::string PadToFour(const std::string& text);

 private:
  // Records the adapter that a matched query line describes (groups 1 to 7)
  // for the run record, and appends its device when the catalogue lists its
  // key.
  void AddDevice(const std::vector<std::string>& groups);
  // The steps of PrepareKit; false at the first that fails.
  bool UnpackKit();
  bool QueryKit();

  std::string kitFolder_;      // this run's own folder, inside the working folder
  std::string script_;         // the kit's elxflash.sh, as the shell is given it
  std::string queryOutput_;    // what the script printed for /q
  std::string unzipMessages_;  // what unzip printed, for the log alone
};

// The most the kit's query may print: far above one line per adapter.
inline constexpr size_t kQueryOutputLimit = 64u << 20;

// The component's result for an exit code of the kit's script: 0 gives 1
// (flashed), 1 gives 3 (nothing done), 2 to 6 give 7 (failed); every other
// code passes through.
int ResultForEngineExitCode(int exitCode);

}  // namespace EmulexComp
