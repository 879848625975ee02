// The command line: the options an update manager or an administrator gives
// (/f, /s, /d path, /h, each also with a dash) and the usage text.
#pragma once

#include <string>

// What the command line asks for.
struct CommandLineOptions {
  bool silent = false;
  bool force = false;
  bool selfDiscovery = false;
  std::string outputPath;
};

// Reads every entry of argv (the program name included; a null entry ends
// the line) into `options`, setting what the entries name and leaving the
// rest as it is: 1 to run, 2 when help or the version was printed, 0 when
// the line is unusable (the usage has been printed). A request for help or
// for a discovery in another usual spelling (--help, -?, /H, /D, --d, ...)
// is treated as the help or as a discovery without a path, so that a slip
// of the keyboard never becomes a flash; --version prints versionLine.
// Other unknown entries are ignored.
int ParseCommandLineOptions(int argc, const char* const argv[], CommandLineOptions* options,
                            const std::string& versionLine);

// Writes the usage text to standard output, flushing after every line.
void PrintUsageText();
