// Fault table for the Emulex kit's query output: huge lines, lines that
// look like adapter lines without being one, NUL bytes and floods of lines.
// Two adapter lines always stand around the fault; both must be reported,
// and the run must end promptly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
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
      {"200000 short lines",
       [] {
         std::string lines;
         for (int i = 0; i < 200000; ++i) lines += "HBA=, line " + std::to_string(i) + "\n";
         return lines;
       }(),
       {A, B}},
  };
  const std::string kConsole = kRunStart + kEmulexKitPrepared + "Generating self-discovery XML...done.\n";
  for (const QueryFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    AddEmulexKit(machine);
    machine.WriteFile("work/reference.xml", EmulexCatalogue({{"10df.f100.10df.f100", "LPX-A", "201A12", "503A8"},
                                                             {"10df.f200.10df.f200", "LPX-B", "300A1", "600A1"}}));
    SetEmulexQuery(machine, std::string(kFirst) + "\n" + row.between + kSecond + "\n");
    RunResult run = machine.Run("fchba-emulex", {"/d", "report.xml"});
    EXPECT_EQ(run.out, kConsole) << run.err;
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(machine.Log(), kConsole);
    EXPECT_EQ(ReportDevices(machine.ReadFile("work/report.xml")), row.devices);
  }
}

struct KitFault {
  const char* label;
  std::function<void(SimulatedMachine&)> install;  // the kit, broken one way
  bool prepared;                                   // else "FAILED!", 7 and no report
  std::string calls;                               // of the kits' scripts
  bool unzipComplains;                             // its messages follow the kit's line in the log
};

// A kit that cannot be unpacked or queried fails the run instead of
// reading as "nothing to do"; only the kit the run unpacked ever runs.
TEST(FaultTable, BrokenEmulexKitsFailTheRun) {
  auto kit = [](void (*change)(EmulexKit&)) {
    return [change](SimulatedMachine& machine) {
      EmulexKit kit;
      change(kit);
      AddEmulexKit(machine, kit);
    };
  };
  const KitFault kRows[] = {
      {"no fault", kit([](EmulexKit&) {}), true, "kit-1 [/q]\n", false},
      {"no archive", [](SimulatedMachine&) {}, false, "", false},
      {"corrupt archive", [](SimulatedMachine& m) { m.WriteFile("work/elxflashStandalone.zip", "PK\x03\x04 no zip"); },
       false, "", true},
      {"two archives",
       [](SimulatedMachine& m) {
         AddEmulexKit(m);
         EmulexKit second;
         second.label = "kit-2";
         second.zipName = "elxflashStandalone-2.zip";
         AddEmulexKit(m, second);
       },
       false, "", false},
      {"archive without the script", kit([](EmulexKit& k) { k.script = "elxflash.sh"; }), false, "", false},
      {"archive with two kit folders", kit([](EmulexKit& k) { k.moreFolders = {"elxflashStandalone-2"}; }), false, "",
       false},
      {"script that cannot be started", kit([](EmulexKit& k) { k.scriptText = "#!/nonexistent/interpreter\n"; }), false,
       "", false},
      {"query output beyond 64 MiB",
       [](SimulatedMachine& m) {
         AddEmulexKit(m);
         SetEmulexQuery(m, std::string((64u << 20) + 1, '\n'));
       },
       false, "kit-1 [/q]\n", false},
      // An old kit unpacked beside the archive is never run.
      {"old kit folder beside the archive",
       [](SimulatedMachine& m) {
         AddEmulexKit(m);
         m.CopyFile(SourcePath("tests/fakes/emulex_kit/elxflash.sh"), "work/elxflashStandalone/lx/elxflash.sh");
         m.WriteFile("work/elxflashStandalone/lx/kit-label", "old-kit\n");
       },
       true, "kit-1 [/q]\n", false},
  };
  const std::string kStart =
      "---------------------------------------------------\nLoading references...done.\n"
      "Performing discovery...\nPreparing the Emulex Kit...";
  for (const KitFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    row.install(machine);
    machine.WriteFile("work/reference.xml", EmulexCatalogue({{"10df.f100.10df.f100", "LPX-A", "201A12", "503A8"}}));
    if (!machine.Exists("work/elxflash-query.txt")) SetEmulexQuery(machine, std::string(kFirst) + "\n");
    auto started = std::chrono::steady_clock::now();
    RunResult run = machine.Run("fchba-emulex", {"/d", "report.xml"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    const std::string console = kStart + (row.prepared ? "done\nGenerating self-discovery XML...done.\n" : "FAILED!\n");
    EXPECT_EQ(run.out, console) << run.err;
    EXPECT_EQ(run.exit_code, row.prepared ? 3 : 7);
    // unzip's messages go to the log alone, after the kit's line.
    const std::string log = machine.Log();
    EXPECT_EQ(log.substr(0, console.size()), console);
    const std::string unzipMessages = log.substr(std::min(log.size(), console.size()));
    if (row.unzipComplains) {
      EXPECT_NE(unzipMessages.find("elxflashStandalone.zip"), std::string::npos) << unzipMessages;
    } else {
      EXPECT_EQ(unzipMessages, "");
    }
    EXPECT_EQ(run.err.find("zip"), std::string::npos) << run.err;
    EXPECT_EQ(EmulexCalls(machine), row.calls);
    EXPECT_EQ(machine.Exists("work/report.xml"), row.prepared);
    if (row.prepared) {
      EXPECT_EQ(ReportDevices(machine.ReadFile("work/report.xml")), std::vector<std::string>{kFirstDevice});
    }
  }
}

}  // namespace
}  // namespace fchba::testing
