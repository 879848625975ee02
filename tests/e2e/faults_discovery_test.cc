// Fault table for discovery: the real executable on simulated machines
// whose vendor libraries fail one way each. Every row is a self-discovery
// run; the witness adapter must always be found and reported, and the run
// must end as the row says, whatever the victim's library does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/faults_machine.h"

namespace fchba::testing {
namespace {

const char kFailedRead[] = "MRA get returned failed status!\n";
const char kReportDone[] = "Generating self-discovery XML...done.\n";

struct DiscoveryFault {
  const char* label;
  std::function<void(SimulatedMachine&)> install;  // the libraries, one of them faulty
  int failedReads;                                 // adapters read only in part
  std::vector<std::string> devices;                // in the report, in order
};

// The usual pair: witness library (also the victim's extension) and the
// victim's library with the fault.
std::function<void(SimulatedMachine&)> VictimFault(std::vector<std::string> libraryLines,
                                                   std::vector<std::string> adapterLines = {}) {
  return [=](SimulatedMachine& machine) {
    AddFakeHbaLibrary(machine, WitnessLibrary());
    AddFakeHbaLibrary(machine, VictimLibrary(libraryLines, adapterLines));
  };
}

// The victim's extension fails: the fault is in the vendor library that is
// loaded directly for it.
std::function<void(SimulatedMachine&)> ExtensionFault(std::vector<std::string> libraryLines,
                                                      std::vector<std::string> victimCopyLines = {}) {
  return [=](SimulatedMachine& machine) {
    AddFakeHbaLibrary(machine, WitnessLibrary(libraryLines, {}, victimCopyLines));
    AddFakeHbaLibrary(machine, VictimLibrary());
  };
}

// The directly loaded vendor library lacks one function; the witness is
// served by a complete copy listed under /lib/cim.
std::function<void(SimulatedMachine&)> ExtensionMissing(const std::string& function) {
  return [=](SimulatedMachine& machine) {
    FakeHbaLibrary witness = WitnessLibrary();
    witness.machinePath = "/lib/cim/libqlsdm.so";
    AddFakeHbaLibrary(machine, witness);
    machine.CopyFile(FakeLibraryPath("libfakehba-without-" + function + ".so"), "/usr/lib/libqlsdm.so");
    AddFakeHbaLibrary(machine, VictimLibrary());
  };
}

// hba.conf lists the victim at a path that holds no loadable library.
std::function<void(SimulatedMachine&)> VictimUnloadable(std::function<void(SimulatedMachine&)> place,
                                                        const std::string& path) {
  return [=](SimulatedMachine& machine) {
    AddFakeHbaLibrary(machine, WitnessLibrary());
    place(machine);
    machine.WriteFile("/etc/hba.conf", machine.ReadFile("/etc/hba.conf") + "victim\t" + path + "\n");
  };
}

// 33 libraries: the witness first, 31 that do not exist, then the victim's,
// which the table has no row for.
void ThirtyThreeLibraries(SimulatedMachine& machine) {
  AddFakeHbaLibrary(machine, WitnessLibrary());
  std::string conf = machine.ReadFile("/etc/hba.conf");
  for (int i = 0; i < 31; ++i) conf += "missing" + std::to_string(i) + "\t/usr/lib/libmissing.so\n";
  machine.WriteFile("/etc/hba.conf", conf);
  AddFakeHbaLibrary(machine, VictimLibrary());
}

// 65 adapters of the witness's kind in one library, then the victim in
// another: the list has room for 64.
void SixtyFiveAdapters(SimulatedMachine& machine) {
  FakeHbaLibrary library = WitnessLibrary();
  // Read once: parsing 65 adapters at every call would make the run, under
  // valgrind, slower than enumeration's time limit allows.
  library.extraLines = {"cache"};
  library.adapters.clear();
  for (int i = 0; i < 65; ++i) {
    FakeHbaAdapter adapter = WitnessAdapter();
    char wwn[32];
    std::snprintf(wwn, sizeof wwn, "20:00:00:e0:8b:00:01:%02x", i);
    adapter.name = "qlogic-witness-" + std::to_string(i);
    adapter.nodeWwn = wwn;
    library.adapters.push_back(adapter);
  }
  AddFakeHbaLibrary(machine, library);
  AddFakeHbaLibrary(machine, VictimLibrary());
}

// A library name and path longer than their slots: the cut path names no
// library, so the victim stays unread.
void OverlongConfLine(SimulatedMachine& machine) {
  AddFakeHbaLibrary(machine, WitnessLibrary());
  FakeHbaLibrary victim = VictimLibrary();
  victim.confName = std::string(300, 'L');
  std::string folders;
  for (int i = 0; i < 5; ++i) folders += std::string(60, 'd') + "/";
  victim.machinePath = "/usr/lib/" + folders + "libfakehba.so";
  AddFakeHbaLibrary(machine, victim);
}

// The victim's library is installed but named only by the tail of a
// 19 KB comment line, past the 511 characters of a line that are read.
void LibraryInTheTailOfALongComment(SimulatedMachine& machine) {
  AddFakeHbaLibrary(machine, WitnessLibrary());
  FakeHbaLibrary victim = VictimLibrary();
  victim.listInHbaConf = false;
  AddFakeHbaLibrary(machine, victim);
  std::string tail;
  while (tail.size() < 19000) tail += "fakehba\t/usr/lib/libfakehba.so ";
  machine.WriteFile("/etc/hba.conf", "#" + std::string(510, '-') + tail + "\n" + machine.ReadFile("/etc/hba.conf"));
}

// Both libraries listed again, by the same path and by another spelling of
// it: each adapter is still reported once.
void LibrariesListedTwice(SimulatedMachine& machine) {
  AddFakeHbaLibrary(machine, WitnessLibrary());
  AddFakeHbaLibrary(machine, VictimLibrary());
  machine.WriteFile("/etc/hba.conf", machine.ReadFile("/etc/hba.conf") +
                                         "again\t/usr/lib/./libqlsdm.so\nfakehba\t/usr/lib/libfakehba.so\n"
                                         "lib\t/usr//lib/../lib/libfakehba.so\n");
}

TEST(FaultTable, DiscoveryFaultsLoseOnlyTheFaultyAdapter) {
  const std::string W = kWitnessDevice, V = kVictimDevice;
  const std::string kNameBeyondItsSlot = "qlogic-" + std::string(300, 'n');
  const DiscoveryFault kRows[] = {
      {"no fault", VictimFault({}), 0, {W, V}},
      // The HBA API entry points of the victim's library.
      {"registration fails", VictimFault({"fail HBA_RegisterLibrary"}), 0, {W}},
      {"registration lacking",
       VictimUnloadable(
           [](SimulatedMachine& m) {
             m.CopyFile(FakeLibraryPath("libfakehba-without-HBA_RegisterLibrary.so"), "/usr/lib/libnoreg.so");
           },
           "/usr/lib/libnoreg.so"),
       0,
       {W}},
      {"version is 0", VictimFault({"version 0"}), 0, {W}},
      {"version handler missing", VictimFault({"omit GetVersionHandler"}), 0, {W}},
      {"load fails", VictimFault({"fail LoadLibrary"}), 0, {W}},
      {"load handler missing", VictimFault({"omit LoadLibraryHandler"}), 0, {W}},
      {"count negative", VictimFault({"count -3"}), 0, {W}},
      {"count handler missing", VictimFault({"omit GetNumberOfAdaptersHandler"}), 0, {W}},
      {"count beyond the adapters", VictimFault({"count 3"}), 2, {W, V}},
      {"name fails", VictimFault({}, {"fail GetAdapterName"}), 1, {W}},
      {"name handler missing", VictimFault({"omit GetAdapterNameHandler"}), 0, {W}},
      {"open fails", VictimFault({}, {"fail OpenAdapter"}), 1, {W}},
      {"open handler missing", VictimFault({"omit OpenAdapterHandler"}), 1, {W}},
      {"attributes fail", VictimFault({}, {"fail GetAdapterAttributes"}), 1, {W}},
      {"attributes handler missing", VictimFault({"omit GetAdapterAttributesHandler"}), 1, {W}},
      {"port attributes fail", VictimFault({}, {"fail-port GetAdapterPortAttributes 1"}), 1, {W, V}},
      {"statistics fail", VictimFault({}, {"fail-port GetPortStatistics 0"}), 1, {W, V}},
      // The library listed for the victim does not load.
      {"library missing", VictimUnloadable([](SimulatedMachine&) {}, "/usr/lib/libabsent.so"), 0, {W}},
      {"library not a shared object",
       VictimUnloadable([](SimulatedMachine& m) { m.WriteFile("/usr/lib/libgarbage.so", std::string(4096, '\x7f')); },
                        "/usr/lib/libgarbage.so"),
       0,
       {W}},
      // The victim's extension functions, loaded directly.
      {"extension load fails", ExtensionFault({"fail ZRKFC_LoadLibrary"}), 0, {W}},
      {"extension name fails", ExtensionFault({}, {"fail ZRKFC_GetAdapterName"}), 0, {W}},
      {"extension open fails", ExtensionFault({}, {"fail ZRKFC_OpenAdapter"}), 0, {W}},
      {"extension attributes fail", ExtensionFault({}, {"fail ZRKFC_GetAdapterAttributes2"}), 0, {W}},
      {"extension count 0", ExtensionFault({"zrkfc-count 0"}), 0, {W}},
      {"extension without ZRKFC_LoadLibrary", ExtensionMissing("ZRKFC_LoadLibrary"), 0, {W}},
      {"extension without ZRKFC_GetNumberOfAdapters", ExtensionMissing("ZRKFC_GetNumberOfAdapters"), 0, {W}},
      {"extension without ZRKFC_GetAdapterName", ExtensionMissing("ZRKFC_GetAdapterName"), 0, {W}},
      {"extension without ZRKFC_OpenAdapter", ExtensionMissing("ZRKFC_OpenAdapter"), 0, {W}},
      {"extension without ZRKFC_GetAdapterAttributes2", ExtensionMissing("ZRKFC_GetAdapterAttributes2"), 0, {W}},
      {"extension without ZRKFC_CloseAdapter", ExtensionMissing("ZRKFC_CloseAdapter"), 0, {W}},
      {"extension without ZRKFC_FreeLibrary", ExtensionMissing("ZRKFC_FreeLibrary"), 0, {W}},
      // Sizes beyond the layer's tables and slots.
      {"33 libraries", ThirtyThreeLibraries, 0, {W}},
      {"65 adapters", SixtyFiveAdapters, 0, std::vector<std::string>(64, W)},
      {"library name and path beyond their slots", OverlongConfLine, 0, {W}},
      {"library in the tail of a 19 KB comment line", LibraryInTheTailOfALongComment, 0, {W}},
      {"libraries listed twice", LibrariesListedTwice, 0, {W, V}},
      {"adapter name beyond its slot",
       [&](SimulatedMachine& machine) {
         FakeHbaLibrary victim = VictimLibrary();
         victim.adapters[0].name = kNameBeyondItsSlot;
         AddFakeHbaLibrary(machine, WitnessLibrary());
         AddFakeHbaLibrary(machine, victim);
       },
       1,
       {W}},
      {"adapter name unterminated", VictimFault({}, {"name-unterminated"}), 1, {W}},
      // Every text fills its field without a terminator: each is cut to its
      // record slot, and "1.90yyy..." is a newer text than "1.90".
      {"adapter texts unterminated",
       VictimFault({}, {"attributes-unterminated"}),
       0,
       {W, "QX-VICTIM" + std::string(246, 'y') + " 1.90" + std::string(251, 'y') + " downgrade"}},
  };
  for (const DiscoveryFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    machine.WriteFile("work/reference.xml", FaultCatalogue());
    AddFaultSysfs(machine);
    row.install(machine);
    RunResult run = machine.Run("fchba-qlogic", {"/d", "report.xml"});
    std::string failedReads;
    for (int i = 0; i < row.failedReads; ++i) failedReads += kFailedRead;
    EXPECT_EQ(run.out, kRunStart + failedReads + kReportDone) << run.err;
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(machine.Log(), std::string(kRunStart) + kReportDone);
    EXPECT_EQ(ReportDevices(machine.ReadFile("work/report.xml")), row.devices);
  }
}

struct MisbehaviourFault {
  const char* label;
  std::vector<std::string> victimLines;   // the victim library's lines
  std::vector<std::string> witnessLines;  // the witness library's lines
  std::vector<std::string> args;
  const char* library;  // named in the failure line
  const char* program = "fchba-qlogic";
};

// A vendor library that crashes, aborts, ends the process or hangs fails
// the run with a line that names it, within bounded time, whatever the
// healthy witness library beside it holds; nothing is reported or flashed.
TEST(FaultTable, MisbehavingVendorLibrariesFailTheRunAndAreNamed) {
  const std::vector<std::string> kReport = {"/d", "report.xml"};
  const char* kVictim = "/usr/lib/libfakehba.so";
  const MisbehaviourFault kRows[] = {
      {"crash while it is opened", {"crash load"}, {}, kReport, kVictim},
      {"abort in registration", {"abort HBA_RegisterLibrary"}, {}, kReport, kVictim},
      {"exit 0 in registration", {"exit HBA_RegisterLibrary 0"}, {}, kReport, kVictim},
      {"exit 0 in registration, update run", {"exit HBA_RegisterLibrary 0"}, {}, {}, kVictim},
      {"exit 3 while counting adapters", {"exit GetNumberOfAdapters 3"}, {}, kReport, kVictim},
      {"crash reading attributes", {"crash GetAdapterAttributes"}, {}, kReport, kVictim},
      {"crash reading attributes, update run", {"crash GetAdapterAttributes"}, {}, {}, kVictim},
      {"crash in the extension loaded directly",
       {},
       {"crash ZRKFC_GetAdapterAttributes2"},
       kReport,
       "/usr/lib/libqlsdm.so"},
      {"hang opening the adapter", {"hang OpenAdapter"}, {}, kReport, kVictim, "fchba-qlogic-quick-limit"},
      {"hang in the port statistics, update run",
       {"hang GetPortStatistics"},
       {},
       {},
       kVictim,
       "fchba-qlogic-quick-limit"},
  };
  for (const MisbehaviourFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    machine.WriteFile("work/reference.xml", FaultCatalogue());
    AddFaultSysfs(machine);
    AddFakeHbaLibrary(machine, WitnessLibrary(row.witnessLines));
    AddFakeHbaLibrary(machine, VictimLibrary(row.victimLines));
    auto started = std::chrono::steady_clock::now();
    RunResult run = machine.Run(row.program, row.args);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
    const std::string expected = kRunStart + std::string("ERROR! : Adapter discovery failed: ") + row.library + "\n";
    EXPECT_EQ(run.out, expected) << run.err;
    EXPECT_EQ(run.exit_code, 7);
    EXPECT_EQ(machine.Log(), expected);
    EXPECT_FALSE(machine.Exists("work/report.xml"));
  }
}

// True when no process has the PID (a zombie left to init counts as gone
// once init has reaped it), within two seconds.
bool ProcessGone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    usleep(10000);
  }
  return false;
}

// A vendor library whose constructor leaves a sleeping helper behind (a
// daemon, a watcher), which keeps the enumeration's pipe open: the run is
// as quick and complete as without it, and no helper outlives it, also one
// that started a session of its own.
TEST(FaultTable, HelpersOfVendorLibrariesChangeNothing) {
  const std::string W = kWitnessDevice, V = kVictimDevice;
  for (const char* kind : {"helper", "detached-helper"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/d", "report.xml"}, std::vector<std::string>{"/d", "report.xml", "/s"}}) {
      SCOPED_TRACE(std::string(kind) + (args.size() == 3 ? " silent" : ""));
      SimulatedMachine machine;
      machine.WriteFile("work/reference.xml", FaultCatalogue());
      AddFaultSysfs(machine);
      // Both libraries leave helpers, and so does the direct load.
      const std::string line = std::string(kind) + " /var/helpers.pid";
      AddFakeHbaLibrary(machine, WitnessLibrary({line}));
      AddFakeHbaLibrary(machine, VictimLibrary({line}));
      auto started = std::chrono::steady_clock::now();
      RunResult run = machine.Run("fchba-qlogic", args);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));  // the limit is 60
      const std::string logged = kRunStart + "Generating self-discovery XML...done.\n";
      EXPECT_EQ(run.out, args.size() == 3 ? "" : logged) << run.err;
      EXPECT_EQ(run.exit_code, 3);
      EXPECT_EQ(machine.Log(), logged);
      EXPECT_EQ(ReportDevices(machine.ReadFile("work/report.xml")), (std::vector<std::string>{W, V}));
      std::istringstream pids(machine.ReadFile("/var/helpers.pid"));
      int helpers = 0;
      for (pid_t pid; pids >> pid; ++helpers) EXPECT_TRUE(ProcessGone(pid)) << "helper " << pid << " outlived the run";
      EXPECT_GE(helpers, 2);
    }
  }
}

}  // namespace
}  // namespace fchba::testing
