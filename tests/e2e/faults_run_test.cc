// Fault table for the run around discovery: catalogues that are empty,
// huge, deeply nested or full of entity references, a log that cannot be
// opened and a report that cannot be saved. The machine holds the witness
// and the victim adapter, both healthy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/faults_machine.h"

namespace fchba::testing {
namespace {

struct RunFault {
  const char* label;
  std::function<void(SimulatedMachine&)> install;  // the fault
  std::vector<std::string> args;
  std::string console;
  int exitCode;
  bool logIsConsole;  // else the log must be empty
  bool reportSaved;
  std::vector<std::string> devices;  // in the saved report
};

std::string CatalogueFrom(const std::string& doctype, const std::string& devices) {
  return "<?xml version=\"1.0\"?>\n" + doctype + "<tolvo_fchba_reference>\n  <devices>\n" + devices +
         "  </devices>\n</tolvo_fchba_reference>\n";
}

std::string Device(const std::string& deviceId, const std::string& bios) {
  return "    <device>\n      <type value=\"Firmware\"/>\n      <device_id value=\"" + deviceId +
         "\"/>\n      <bios value=\"" + bios + "\"/>\n    </device>\n";
}

// About 10 MB of devices no adapter matches, then the two that match.
std::string HugeCatalogue() {
  std::string devices;
  devices.reserve(11u << 20);
  for (int i = 0; devices.size() < (10u << 20); ++i) devices += Device("abcd.ef01.2345." + std::to_string(i), "9.99");
  return CatalogueFrom("", devices + Device("1077.2532.1077.0167", "2.02") + Device("1077.2432.1077.0138", "1.90"));
}

// Entities nested `levels` deep, each ten references to the one before
// (nine levels would expand to gigabytes), the witness's bios a reference to
// the last, and a reference to a file of the machine.
std::string EntityCatalogue(int levels) {
  std::string doctype = "<!DOCTYPE tolvo_fchba_reference [\n<!ENTITY e0 \"2.02\">\n";
  for (int i = 1; i <= levels; ++i) {
    std::string previous = "&e" + std::to_string(i - 1) + ";";
    std::string tenfold;
    for (int k = 0; k < 10; ++k) tenfold += previous;
    doctype += "<!ENTITY e" + std::to_string(i) + " \"" + tenfold + "\">\n";
  }
  doctype += "<!ENTITY file SYSTEM \"/etc/hba.conf\">\n]>\n";
  return CatalogueFrom(doctype, Device("1077.2532.1077.0167", "&e" + std::to_string(levels) + ";") +
                                    "    <device>&file;<device_id value=\"1077.2432.1077.0138\"/>"
                                    "<bios value=\"1.90\"/></device>\n");
}

std::string NestedCatalogue(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<x>";
    close += "</x>";
  }
  return CatalogueFrom("", open + close);
}

TEST(FaultTable, CatalogueLogAndReportFaults) {
  const std::string W = kWitnessDevice, V = kVictimDevice;
  const std::vector<std::string> kReport = {"/d", "report.xml"};
  const std::string kReportDone = std::string(kRunStart) + "Generating self-discovery XML...done.\n";
  const std::string kReportFailed = std::string(kRunStart) + "Generating self-discovery XML...FAILED!\n";
  const std::string kLoadFailed = kRunLoading + "FAILED!\n";
  auto catalogue = [](std::string text) {
    return [text](SimulatedMachine& machine) { machine.WriteFile("work/reference.xml", text); };
  };
  const std::string logFailures =
      UnloggedTexts({kRunBanner, "Loading references...", "done.\n", "Performing discovery...\n",
                     "Generating self-discovery XML...", "done.\n"});

  const RunFault kRows[] = {
      {"catalogue an empty file", catalogue(""), kReport, kLoadFailed, 7, true, false, {}},
      {"catalogue without devices", catalogue(CatalogueFrom("", "")), kReport, kReportDone, 3, true, true, {}},
      {"catalogue without devices, update run",
       catalogue(CatalogueFrom("", "")),
       {},
       kRunStart + std::string("NOTICE : No operation was done.\n"),
       3,
       true,
       false,
       {}},
      {"catalogue of 10 MB", catalogue(HugeCatalogue()), kReport, kReportDone, 3, true, true, {W, V}},
      // The library refuses nesting beyond its limit as not well-formed.
      {"catalogue nested 100000 deep", catalogue(NestedCatalogue(100000)), kReport, kLoadFailed, 7, true, false, {}},
      {"catalogue nested 200 deep", catalogue(NestedCatalogue(200)), kReport, kReportDone, 3, true, true, {}},
      // References stay as written: "&e2;" is no version, and sorts before "2";
      // the file is never read.
      {"catalogue of entity references",
       catalogue(EntityCatalogue(2)),
       kReport,
       kReportDone,
       3,
       true,
       true,
       {"QX-WITNESS 2.00 downgrade", V}},
      // The library refuses a reference that would expand a billionfold.
      {"catalogue of an entity bomb", catalogue(EntityCatalogue(9)), kReport, kLoadFailed, 7, true, false, {}},
      {"log file is a folder",
       [](SimulatedMachine& m) { m.MakeDirectory("/var/zrk/Component.log"); },
       kReport,
       logFailures,
       3,
       false,
       true,
       {W, V}},
      {"log folder is a file",
       [](SimulatedMachine& m) { m.WriteFile("/var/zrk", "not a folder"); },
       kReport,
       logFailures,
       3,
       false,
       true,
       {W, V}},
      {"report folder missing", nullptr, {"/d", "missing/report.xml"}, kReportFailed, 7, true, false, {}},
      {"report path is a folder", nullptr, {"/d", "."}, kReportFailed, 7, true, false, {}},
      {"report path empty", nullptr, {"/d", ""}, kReportFailed, 7, true, false, {}},
      {"report on a full disk", nullptr, {"/d", "/dev/full"}, kReportFailed, 7, true, false, {}},
  };
  for (const RunFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    AddHealthyFaultMachine(machine);
    if (row.install) row.install(machine);
    RunResult run = machine.Run("fchba-qlogic", row.args);
    EXPECT_EQ(run.out, row.console) << run.err;
    EXPECT_EQ(run.exit_code, row.exitCode);
    EXPECT_EQ(machine.Log(), row.logIsConsole ? row.console : "");
    EXPECT_EQ(machine.Exists("work/report.xml"), row.reportSaved);
    if (row.reportSaved) {
      EXPECT_EQ(ReportDevices(machine.ReadFile("work/report.xml")), row.devices);
    }
  }
}

void MakeFifo(SimulatedMachine& machine, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(machine.HostPath(path)).parent_path());
  ASSERT_EQ(mkfifo(machine.HostPath(path).c_str(), 0644), 0);
}

void MakeLink(SimulatedMachine& machine, const std::string& path, const std::string& target) {
  std::filesystem::create_directories(std::filesystem::path(machine.HostPath(path)).parent_path());
  std::filesystem::remove(machine.HostPath(path));
  std::filesystem::create_symlink(target, machine.HostPath(path));
}

bool IsFifo(const SimulatedMachine& machine, const std::string& path) {
  return std::filesystem::is_fifo(machine.HostPath(path));
}

// The names in the working folder: a failed report leaves no file behind.
std::vector<std::string> WorkFiles(const SimulatedMachine& machine) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(machine.HostPath("work/"))) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct PathFault {
  const char* label;
  std::function<void(SimulatedMachine&)> install;
  std::string console;
  int exitCode;
  std::function<void(const SimulatedMachine&)> check;  // the files afterwards
  std::vector<std::string> args = {"/d", "report.xml"};
  // Runs the executable under a shell that sets limits first ("" : none).
  std::string limits = "";
};

// Files that are not what they should be (FIFOs, links, endless devices,
// files too large to be real) and a report that cannot be written whole:
// no run blocks, reads without bound or leaves a file half written.
TEST(FaultTable, OddFilesAtTheRunsPaths) {
  const std::string W = kWitnessDevice, V = kVictimDevice;
  const std::string kReportDone = kRunStart + "Generating self-discovery XML...done.\n";
  const std::string kReportFailed = kRunStart + "Generating self-discovery XML...FAILED!\n";
  const std::string kNoAdapters = kRunStart + "WARNING! : No supported adapters found.\n";
  const std::vector<std::string> kMachineFiles = {"reference.xml"};
  auto reportHolds = [](std::vector<std::string> devices) {
    return [devices](const SimulatedMachine& m) {
      EXPECT_TRUE(std::filesystem::is_regular_file(m.HostPath("work/report.xml")));
      EXPECT_EQ(ReportDevices(m.ReadFile("work/report.xml")), devices);
    };
  };
  auto noReport = [](const SimulatedMachine& m) { EXPECT_EQ(WorkFiles(m), std::vector<std::string>{"reference.xml"}); };
  std::string logFailures;
  for (const char* text : {kRunBanner.c_str(), "Loading references...", "done.\n", "Performing discovery...\n",
                           "Generating self-discovery XML...", "done.\n"}) {
    logFailures += text + std::string(kLogError);
  }
  std::string hugeConf = "#" + std::string(1u << 20, '-') + "\n";

  const PathFault kRows[] = {
      {"catalogue a FIFO",
       [](SimulatedMachine& m) {
         std::filesystem::remove(m.HostPath("work/reference.xml"));
         MakeFifo(m, "work/reference.xml");
       },
       kRunLoading + "FAILED!\n", 7, [](const SimulatedMachine& m) { EXPECT_TRUE(IsFifo(m, "work/reference.xml")); }},
      {"log a FIFO", [](SimulatedMachine& m) { MakeFifo(m, "/var/zrk/Component.log"); }, logFailures, 3,
       reportHolds({W, V})},
      // A link at the log's path is a log that cannot be written: never
      // followed, whether it names a file or nothing.
      {"log a link to another file",
       [](SimulatedMachine& m) {
         m.WriteFile("/var/precious", "precious\n", 0600);
         MakeLink(m, "/var/zrk/Component.log", "/var/precious");
       },
       logFailures, 3,
       [&](const SimulatedMachine& m) {
         EXPECT_TRUE(std::filesystem::is_symlink(m.HostPath("/var/zrk/Component.log")));
         EXPECT_EQ(m.ReadFile("/var/precious"), "precious\n");
         reportHolds({W, V})(m);
       }},
      {"log a dangling link", [](SimulatedMachine& m) { MakeLink(m, "/var/zrk/Component.log", "/var/created"); },
       logFailures, 3,
       [&](const SimulatedMachine& m) {
         EXPECT_FALSE(m.Exists("/var/created"));
         reportHolds({W, V})(m);
       }},
      {"report path a FIFO", [](SimulatedMachine& m) { MakeFifo(m, "work/report.xml"); }, kReportFailed, 7,
       [](const SimulatedMachine& m) { EXPECT_TRUE(IsFifo(m, "work/report.xml")); }},
      // A link at the report path is replaced; the file it named is untouched.
      {"report path a link to another file",
       [](SimulatedMachine& m) {
         m.WriteFile("/var/precious", "precious\n", 0600);
         MakeLink(m, "work/report.xml", "/var/precious");
       },
       kReportDone, 3,
       [&](const SimulatedMachine& m) {
         EXPECT_FALSE(std::filesystem::is_symlink(m.HostPath("work/report.xml")));
         reportHolds({W, V})(m);
         EXPECT_EQ(m.ReadFile("/var/precious"), "precious\n");
       }},
      // Files may grow to 1 KiB only (and the signal is ignored, so writes
      // fail): the report cannot be written whole, the earlier one stays.
      {"report too large to be written",
       [](SimulatedMachine& m) { m.WriteFile("work/report.xml", "earlier\n"); },
       kReportFailed,
       7,
       [](const SimulatedMachine& m) {
         EXPECT_EQ(m.ReadFile("work/report.xml"), "earlier\n");
         EXPECT_EQ(WorkFiles(m), (std::vector<std::string>{"reference.xml", "report.xml"}));
       },
       {"/d", "report.xml"},
       "trap '' XFSZ; ulimit -f 1;"},
      // hba.conf that is endless or beyond 1 MiB counts as unreadable.
      {"hba.conf linked to /dev/zero", [](SimulatedMachine& m) { MakeLink(m, "/etc/hba.conf", "/dev/zero"); },
       kNoAdapters, 7, noReport},
      {"hba.conf beyond 1 MiB",
       [&](SimulatedMachine& m) { m.WriteFile("/etc/hba.conf", hugeConf + m.ReadFile("/etc/hba.conf")); }, kNoAdapters,
       7, noReport},
      // An endless sysfs file leaves the witness's PCI identity unknown
      // ("N/A"); its subsystem alone still finds its catalogue device.
      {"sysfs vendor file linked to /dev/zero",
       [](SimulatedMachine& m) {
         MakeLink(m, "/sys/devices/pci0000:00/0000:00:03.0/0000:05:00.0/vendor", "/dev/zero");
       },
       kReportDone, 3,
       [&](const SimulatedMachine& m) {
         reportHolds({W, V})(m);
         EXPECT_EQ(ParseProbeOutput(RunEnumerateProbe(m).out).Field(0, "pciIdText"), "N/A");
       }},
  };
  for (const PathFault& row : kRows) {
    SCOPED_TRACE(row.label);
    SimulatedMachine machine;
    AddHealthyFaultMachine(machine);
    row.install(machine);
    auto started = std::chrono::steady_clock::now();
    RunResult run;
    if (row.limits.empty()) {
      run = machine.Run("fchba-qlogic", row.args);
    } else {
      std::vector<std::string> args = {"-c", row.limits + " exec \"$0\" \"$@\"", BinaryPath("fchba-qlogic")};
      args.insert(args.end(), row.args.begin(), row.args.end());
      run = machine.Run("/bin/bash", args);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(run.out, row.console) << run.err;
    EXPECT_EQ(run.exit_code, row.exitCode);
    if (!IsFifo(machine, "/var/zrk/Component.log") &&
        !std::filesystem::is_symlink(machine.HostPath("/var/zrk/Component.log"))) {
      EXPECT_EQ(machine.Log(), row.console);
    }
    row.check(machine);
  }
}

}  // namespace
}  // namespace fchba::testing
