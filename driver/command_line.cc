// The command line's options and usage text (see command_line.h).
#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

bool Is(const char* entry, const char* slashForm, const char* dashForm) {
  return std::strcmp(entry, slashForm) == 0 || std::strcmp(entry, dashForm) == 0;
}

}  // namespace

void PrintUsageText() {
  static const char* const kLines[] = {
      "KTXXXXXX.vupak [options]",       "    options",
      "    --------------------------", "    /f = Force the installation",
      "    /s = Execute silently",      "    /d [path] = Perform self-discovery and output to [path]",
  };
  for (const char* line : kLines) {
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }
}

int ParseCommandLineOptions(int argc, const char* const argv[], CommandLineOptions* options) {
  for (int i = 0; i < argc; ++i) {
    const char* entry = argv[i];
    if (entry == nullptr) break;
    if (Is(entry, "/s", "-s")) {
      options->silent = true;
    } else if (Is(entry, "/f", "-f")) {
      options->force = true;
    } else if (Is(entry, "/h", "-h")) {
      PrintUsageText();
      return 2;
    } else if (Is(entry, "/d", "-d")) {
      options->selfDiscovery = true;
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        PrintUsageText();
        return 0;
      }
      // The entry after /d is the path, even when it reads like an option.
      options->outputPath = argv[++i];
    }
    // Anything else is ignored.
  }
  return 1;
}
