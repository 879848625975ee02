// Fault table for the Emulex kit's query output: huge lines, lines that
// look like adapter lines without being one, NUL bytes and floods of lines.
// Two adapter lines always stand around the fault; both must be reported,
// and the run must end promptly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/emulex_kit.h"
#include "tests/e2e/faults_machine.h"

namespace fchba::testing {
namespace {

const char kFirst[] =
    "HBA=LPx-1000 Adapter, PCI ID=F100, VID=10DF, SSID=F100, SVID=10DF, Firmware=US201A11, Boot Code=UU503A8";
const char kSecond[] =
    "HBA=LPx-2000 Adapter, PCI ID=F200, VID=10DF, SSID=F200, SVID=10DF, Firmware=US300A1, Boot Code=UU600A1";
const char kFirstDevice[] = "LPX-A 201A11 upgrade";
const char kSecondDevice[] = "LPX-B 300A1 rewrite";

struct QueryFault {
  const char* label;
  std::string between;  // the query output between the two adapter lines
  std::vector<std::string> devices;
};

// An 8 MB line full of the labels the pattern looks for, which never
// matches as a whole: every ".*" of the pattern could try every comma.
std::string AlmostAdapterLine() {
  std::string line = "HBA=x";
  while (line.size() < (8u << 20)) line += ", PCI ID=12345, VID=1, SSID=1, SVID=1, Firmware=1, Boot Code=";
  return line;
}

TEST(FaultTable, EmulexQueryOutputFaults) {
  const std::string A = kFirstDevice, B = kSecondDevice;
  const QueryFault kRows[] = {
      {"no fault", "", {A, B}},
      {"8 MB on one line", std::string(8u << 20, 'x') + "\n", {A, B}},
      {"8 MB line of adapter fields that never match", AlmostAdapterLine() + "\n", {A, B}},
      // An adapter line is read whatever its length: the first adapter twice.
      {"adapter line with an 8 MB tail", std::string(kFirst) + std::string(8u << 20, ' ') + "\n", {A, A, B}},
      {"NUL bytes and control characters", std::string("\0\0\x01\x7f\xff\n\r\n", 8), {A, B}},
      {"200000 short lines", [] {
         std::string lines;
         for (int i = 0; i < 200000; ++i) lines += "HBA=, line " + std::to_string(i) + "\n";
         return lines;
       }(), {A, B}},
  };
  const std::string kConsole = kRunStart + kEmulexKitPrepared + "Generating self-discovery XML...done.\n";
  for (const QueryFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    AddEmulexKit(machine);
    machine.WriteFile("work/reference.xml",
                      EmulexCatalogue({{"10df.f100.10df.f100", "LPX-A", "201A12", "503A8"},
                                       {"10df.f200.10df.f200", "LPX-B", "300A1", "600A1"}}));
    SetEmulexQuery(machine, std::string(kFirst) + "\n" + row.between + kSecond + "\n");
    RunResult run = machine.Run("fchba-emulex", {"/d", "report.xml"});
    EXPECT_EQ(run.out, kConsole) << run.err;
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(machine.Log(), kConsole);
    EXPECT_EQ(ReportDevices(machine.ReadFile("work/report.xml")), row.devices);
  }
}

}  // namespace
}  // namespace fchba::testing
