// The command line's options and usage text (see command_line.h).
#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsAnyOf(const char* entry, std::initializer_list<const char*> spellings) {
  for (const char* spelling : spellings) {
    if (std::strcmp(entry, spelling) == 0) return true;
  }
  return false;
}

// Other spellings of a request for help: they must print the usage, never
// run. (/h and -h are the documented ones.) --list, which other
// self-extracting installers take for "show what you hold", is a request
// for information too: it must not become an update.
bool AsksForHelp(const char* entry) {
  return IsAnyOf(entry, {"/h", "-h", "--help", "-help", "/?", "-?", "/H", "-H", "--h", "--list"});
}

// Other spellings of a discovery request. Their path is not taken: they
// fail like /d without one, so that a mistyped discovery never flashes.
bool AsksForDiscoveryMisspelled(const char* entry) { return IsAnyOf(entry, {"/D", "-D", "--d", "--D"}); }

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace

void PrintUsageText() {
  static const char* const kLines[] = {
      "KTXXXXXX.vupak [options]",       "    options",
      "    --------------------------", "    /f = Force the installation",
      "    /s = Execute silently",      "    /d [path] = Perform self-discovery and output to [path]",
  };
  for (const char* line : kLines) PrintLine(line);
}

int ParseCommandLineOptions(int argc, const char* const argv[], CommandLineOptions* options,
                            const std::string& versionLine) {
  for (int i = 0; i < argc; ++i) {
    const char* entry = argv[i];
    if (entry == nullptr) break;
    if (IsAnyOf(entry, {"/s", "-s"})) {
      options->silent = true;
    } else if (IsAnyOf(entry, {"/f", "-f"})) {
      options->force = true;
    } else if (AsksForHelp(entry)) {
      PrintUsageText();
      return 2;
    } else if (std::strcmp(entry, "--version") == 0) {
      PrintLine(versionLine);
      return 2;
    } else if (IsAnyOf(entry, {"/d", "-d"})) {
      options->selfDiscovery = true;
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        PrintUsageText();
        return 0;
      }
      // The entry after /d is the path, even when it reads like an option.
      options->outputPath = argv[++i];
    } else if (AsksForDiscoveryMisspelled(entry)) {
      options->selfDiscovery = true;
      PrintUsageText();
      return 0;
    }
    // Anything else is ignored.
  }
  return 1;
}
