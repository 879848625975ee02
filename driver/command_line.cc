#include <cstdio>
#include <cstring>

#include "driver/base_component.h"

namespace {

bool Is(const char* entry, const char* slashForm, const char* dashForm) {
  return std::strcmp(entry, slashForm) == 0 || std::strcmp(entry, dashForm) == 0;
}

}  // namespace

void CBaseCmp::PrintUsage() {
  static const char* const kLines[] = {
      "KTXXXXXX.vupak [options]",
      "    options",
      "    --------------------------",
      "    /f = Force the installation",
      "    /s = Execute silently",
      "    /d [path] = Perform self-discovery and output to [path]",
  };
  for (const char* line : kLines) {
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }
}

int CBaseCmp::ParseCommandLine(int argc, const char* const argv[]) {
  for (int i = 0; i < argc; ++i) {
    const char* entry = argv[i];
    if (entry == nullptr) break;
    if (Is(entry, "/s", "-s")) {
      silent = true;
      log.quiet = true;
    } else if (Is(entry, "/f", "-f")) {
      force = true;
    } else if (Is(entry, "/h", "-h")) {
      PrintUsage();
      return 2;
    } else if (Is(entry, "/d", "-d")) {
      selfDiscovery = true;
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        PrintUsage();
        return 0;
      }
      // The entry after /d is the path, even when it reads like an option.
      outputPath = argv[++i];
    }
    // Anything else is ignored.
  }
  return 1;
}
