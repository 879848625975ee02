// Fault table for the run around discovery: catalogues that are empty,
// huge, deeply nested or full of entity references, a log that cannot be
// opened and a report that cannot be saved. The machine holds the witness
// and the victim adapter, both healthy.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/faults_machine.h"

namespace fchba::testing {
namespace {

const char kLogError[] = "ERROR : Unable to write to log file\n";

struct RunFault {
  const char* label;
  std::function<void(SimulatedMachine&)> install;  // the fault
  std::vector<std::string> args;
  std::string console;
  int exitCode;
  bool logIsConsole;                 // else the log must be empty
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
  std::string logFailures;
  for (const char* text : {kRunBanner.c_str(), "Loading references...", "done.\n", "Performing discovery...\n",
                           "Generating self-discovery XML...", "done.\n"}) {
    logFailures += text + std::string(kLogError);
  }

  const RunFault kRows[] = {
      {"catalogue an empty file", catalogue(""), kReport, kLoadFailed, 7, true, false, {}},
      {"catalogue without devices", catalogue(CatalogueFrom("", "")), kReport, kReportDone, 3, true, true, {}},
      {"catalogue without devices, update run", catalogue(CatalogueFrom("", "")), {},
       kRunStart + std::string("NOTICE : No operation was done.\n"), 3, true, false, {}},
      {"catalogue of 10 MB", catalogue(HugeCatalogue()), kReport, kReportDone, 3, true, true, {W, V}},
      // The library refuses nesting beyond its limit as not well-formed.
      {"catalogue nested 100000 deep", catalogue(NestedCatalogue(100000)), kReport, kLoadFailed, 7, true, false, {}},
      {"catalogue nested 200 deep", catalogue(NestedCatalogue(200)), kReport, kReportDone, 3, true, true, {}},
      // References stay as written: "&e2;" is no version, and sorts before "2";
      // the file is never read.
      {"catalogue of entity references", catalogue(EntityCatalogue(2)), kReport, kReportDone, 3, true, true,
       {"QX-WITNESS 2.00 downgrade", V}},
      // The library refuses a reference that would expand a billionfold.
      {"catalogue of an entity bomb", catalogue(EntityCatalogue(9)), kReport, kLoadFailed, 7, true, false, {}},
      {"log file is a folder", [](SimulatedMachine& m) { m.MakeDirectory("/var/zrk/Component.log"); }, kReport,
       logFailures, 3, false, true, {W, V}},
      {"log folder is a file", [](SimulatedMachine& m) { m.WriteFile("/var/zrk", "not a folder"); }, kReport,
       logFailures, 3, false, true, {W, V}},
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

}  // namespace
}  // namespace fchba::testing
