// Self-discovery runs of fchba-qlogic on simulated machines with QLogic
// adapters: the report it writes, and that the flash engine is never run.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/qlogic_machine.h"

namespace fchba::testing {
namespace {

const char kGenerated[] = "Generating self-discovery XML...done.\n";

// Trace: the QX2100 offers 2.02 over its 2.00, so upgrade; the QX9000 is not in the catalogue and
// drops out; the QX2200 at 1.90 meets 1.90, so rewrite; the adapter without a PCI identity, at
// 1.80, is an upgrade. The three left keep the order they were added in.
TEST(QLogicSelfDiscovery, ReportsEveryMatchedAdapterInEnumerationOrder) {
  SimulatedMachine machine;
  // The last adapter's PCI identity is unknown: its key is the subsystem
  // part alone, found inside the upper-case list of the second device.
  QLogicAdapter withoutPci = {"qlogic-qx2200-1", "QX2200", "v.1.80", 0x0b, 0x2a10, 0x013a, false};
  AddQLogicAdapters(machine, {kDueAdapter, kUnlistedAdapter, kCurrentAdapter, withoutPci});
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  // Installed only so that the empty call record at the end proves a discovery never flashes, even
  // with two upgrades due.
  InstallFakeEngine(machine, "orvaqlafwupdate", {});
  RunResult run = machine.Run("fchba-qlogic", {"/d", "report.xml"});
  EXPECT_EQ(run.out, std::string(kRunStart) + kGenerated) << run.err;
  // A discovery that writes its report ends with 3 whether or not anything is due.
  EXPECT_EQ(run.exit_code, 3);
  // Both QX2200 devices report the catalogue's device_id text as it stands, upper case and both
  // keys, not their own key.
  const std::string kList = "1077.2A10.1077.0139 1077.2A10.1077.013A";
  EXPECT_EQ(machine.ReadFile("work/report.xml"),
            std::string(kReportHead) + "  <devices>\n" +
                ReportDevice("1077.2532.1077.0167", "QX2100", "2.02", "2.00", "upgrade", "120") +
                ReportDevice(kList, "QX2200", "1.90", "1.90", "rewrite", "90") +
                ReportDevice(kList, "QX2200", "1.90", "1.80", "upgrade", "90") +
                "  </devices>\n</orva_rom_discovery>\n");
  EXPECT_EQ(FakeEngineCalls(machine), "");
  // Everything printed is also logged, and nothing more.
  EXPECT_EQ(machine.Log(), run.out);
}

// The adapter is enumerated but unmatched, so the list closes at once as <devices/>; force changes
// nothing, the dash form of -d is accepted, and an absolute path is used as given instead of under
// work.
TEST(QLogicSelfDiscovery, WithoutAMatchingAdapterWritesAnEmptyDeviceList) {
  SimulatedMachine machine;
  AddQLogicAdapters(machine, {kUnlistedAdapter});
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  RunResult run = machine.Run("fchba-qlogic", {"/f", "-d", "/var/report.xml"});
  EXPECT_EQ(run.out, std::string(kRunStart) + kGenerated);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(machine.ReadFile("/var/report.xml"), std::string(kReportHead) + "  <devices/>\n</orva_rom_discovery>\n");
}

TEST(QLogicSelfDiscovery, WithoutAdaptersWritesNoReport) {
  SimulatedMachine machine;
  AddQLogicAdapters(machine, {});
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  RunResult run = machine.Run("fchba-qlogic", {"/d", "report.xml"});
  EXPECT_EQ(run.out, std::string(kRunStart) + "WARNING! : No supported adapters found.\n");
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_FALSE(machine.Exists("work/report.xml"));
}

// The missing folder is not created: the run prints FAILED and exits with 7.
TEST(QLogicSelfDiscovery, AReportThatCannotBeSavedFails) {
  SimulatedMachine machine;
  AddQLogicAdapters(machine, {kDueAdapter});
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  InstallFakeEngine(machine, "orvaqlafwupdate", {});
  RunResult run = machine.Run("fchba-qlogic", {"/d", "no-such-folder/report.xml"});
  EXPECT_EQ(run.out, std::string(kRunStart) + "Generating self-discovery XML...FAILED!\n");
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_FALSE(machine.Exists("work/no-such-folder"));
  EXPECT_EQ(FakeEngineCalls(machine), "");  // a failed report is no reason to flash
}

}  // namespace
}  // namespace fchba::testing
