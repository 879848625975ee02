// The lines every run writes to the console and the log before its outcome,
// and the usage text, shared by the tests that compare a run's output byte
// for byte.
#pragma once

#include <string>

namespace fchba::testing {

// The banner that opens every run.
inline const std::string kRunBanner = "---------------------------------------------------\n";
// The banner and the catalogue step, before its outcome ("done." or "FAILED!").
inline const std::string kRunLoading = kRunBanner + "Loading references...";
// Everything before discovery's own lines, when the catalogue loads.
inline const std::string kRunStart = kRunLoading + "done.\nPerforming discovery...\n";
// The usage text (/h and the other help spellings), and the line that
// follows it when the command line cannot be used.
inline const std::string kUsage =
    "KTXXXXXX.vupak [options]\n"
    "    options\n"
    "    --------------------------\n"
    "    /f = Force the installation\n"
    "    /s = Execute silently\n"
    "    /d [path] = Perform self-discovery and output to [path]\n";
inline const std::string kParseError = "ERROR! : Failed to parse command line\n";
// The Emulex component's first discovery line.
inline const std::string kEmulexKitPrepared = "Preparing the Emulex Kit...done\n";

}  // namespace fchba::testing
