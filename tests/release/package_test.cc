// The component package (tools/package.sh) end to end on simulated
// machines: each run through the package is compared with the bare
// executable run on a twin machine (console, exit code, log, report), and
// what only the package does is checked on its own: the private folder, the
// report path taken from the caller's folder, the damaged package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/release/package_fixture.h"

namespace fchba::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(Package, HelpAndDiscoveryFromAnotherFolderAreTheBareExecutables) {
  for (const Vendor& vendor : Vendors()) {
    SCOPED_TRACE(vendor.name);
    const std::string package = Pack(vendor, 0);
    {
      SimulatedMachine machine;
      Outcome help = RunPackage(machine, package, {"/h"});
      ExpectSame(help, RunBare(vendor, 0, {"/h"}));
      EXPECT_EQ(help.run.exit_code, 3);
      EXPECT_EQ(help.run.out.substr(0, 25), "KTXXXXXX.vupak [options]\n");
    }
    SimulatedMachine machine;
    vendor.addAdapters(machine);
    Outcome discovery = RunPackage(machine, package, {"/d", "report.xml"}, "work/caller/report.xml");
    ExpectSame(discovery, RunBare(vendor, 0, {"/d", "report.xml"}, "work/report.xml"));
    EXPECT_EQ(discovery.run.exit_code, 3);
    EXPECT_NE(discovery.report.find("<orva_rom_discovery"), std::string::npos);
    EXPECT_FALSE(machine.Exists("/var/engine.calls"));
  }
}

TEST_F(Package, TheEntryAfterReportOptionIsThePathFromTheCallersFolder) {
  const Vendor vendor = Vendors()[0];
  const std::string package = Pack(vendor, 0);
  struct Case {
    std::vector<std::string> args;
    std::string packageReport;  // where the package's run leaves the report
    std::string bareReport;     // where the bare executable's run does
  };
  const Case kCases[] = {
      {{"-d", "sub/report.xml"}, "work/caller/sub/report.xml", "work/sub/report.xml"},
      {{"/d", "-s"}, "work/caller/-s", "work/-s"},  // the path, though it reads like an option
      {{"/d", "/var/report.xml"}, "/var/report.xml", "/var/report.xml"},
      {{"/s", "/d", "report.xml", "/f"}, "work/caller/report.xml", "work/report.xml"},
      {{"/d", ""}, "", ""},  // an empty path stays empty: the report cannot be saved
      {{"/d"}, "", ""},      // no path: the usage and a failed parse
  };
  for (const Case& c : kCases) {
    std::string label;
    for (const std::string& arg : c.args) label += "[" + arg + "] ";
    SCOPED_TRACE(label);
    SimulatedMachine machine;
    vendor.addAdapters(machine);
    machine.MakeDirectory("work/caller/sub");
    Outcome packaged = RunPackage(machine, package, c.args, c.packageReport);
    ExpectSame(packaged, RunBare(vendor, 0, c.args, c.bareReport));
    if (!c.packageReport.empty()) {
      EXPECT_NE(packaged.report, "");
    }
  }
}

TEST_F(Package, UpdateRunsPassTheComponentsExitCodeOn) {
  struct Case {
    const char* vendor;
    int engineCode;
    int exitCode;
  };
  const Case kCases[] = {{"qlogic", 0, 1},  {"qlogic", 1, 3}, {"qlogic", 12, 12}, {"brocade", 0, 1},
                         {"brocade", 1, 7}, {"emulex", 0, 1}, {"emulex", 1, 3},   {"emulex", 12, 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.vendor) + " engine " + std::to_string(c.engineCode));
    for (const Vendor& vendor : Vendors()) {
      if (vendor.name != c.vendor) continue;
      const std::string package = Pack(vendor, c.engineCode);
      SimulatedMachine machine;
      vendor.addAdapters(machine);
      Outcome packaged = RunPackage(machine, package, {});
      ExpectSame(packaged, RunBare(vendor, c.engineCode, {}));
      EXPECT_EQ(packaged.run.exit_code, c.exitCode);
      if (vendor.name == "emulex") continue;  // the kit's script records nothing outside its folder
      EXPECT_EQ(machine.ReadFile("/var/engine.calls"),
                vendor.name == "qlogic" ? "./orvaqlafwupdate\n" : "./bcu [boot] [--update] [bfa_boot_fw] [-a]\n");
      // It ran in the private folder: mode 700, under TMPDIR, gone now,
      // with every file of the package beside it.
      std::string folder = machine.ReadFile("/var/engine.folder");
      folder.pop_back();
      EXPECT_EQ(fs::path(folder).parent_path(), fs::path(machine.HostPath("work/tmp")));
      EXPECT_FALSE(fs::exists(folder));
      EXPECT_EQ(machine.ReadFile("/var/engine.folder-mode"), "700\n");
      EXPECT_EQ(machine.ReadFile("/var/engine.files"), vendor.name == "qlogic"
                                                           ? "fchba-qlogic orvaqlafwupdate reference.xml "
                                                           : "bcu bfa_boot_fw fchba-brocade reference.xml ");
    }
  }
}

TEST_F(Package, SilentRunsAddNothingToTheConsole) {
  for (const Vendor& vendor : Vendors()) {
    SCOPED_TRACE(vendor.name);
    SimulatedMachine machine;
    vendor.addAdapters(machine);
    Outcome packaged = RunPackage(machine, Pack(vendor, 0), {"/s"});
    ExpectSame(packaged, RunBare(vendor, 0, {"/s"}));
    EXPECT_EQ(packaged.run.out, "");
    EXPECT_EQ(packaged.run.err, "");
    EXPECT_EQ(packaged.run.exit_code, 1);
  }
}

TEST_F(Package, ADamagedPackageRunsNothingAndFails) {
  const Vendor vendor = Vendors()[0];
  const std::string package = Pack(vendor, 0);
  const auto size = fs::file_size(package);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> damage;
  };
  const Case kCases[] = {
      {"one byte flipped in the payload",
       [size](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekg(static_cast<std::streamoff>(size - 3000));
         char byte = 0;
         file.get(byte);
         file.seekp(static_cast<std::streamoff>(size - 3000));
         file.put(static_cast<char>(byte ^ 0x01));
       }},
      {"cut short", [size](const std::string& path) { fs::resize_file(path, size - 512); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string damaged = package + ".damaged";
    fs::copy_file(package, damaged, fs::copy_options::overwrite_existing);
    c.damage(damaged);
    SimulatedMachine machine;
    vendor.addAdapters(machine);
    Outcome outcome = RunPackage(machine, damaged, {"/f"});
    EXPECT_EQ(outcome.run.exit_code, 7);
    EXPECT_EQ(outcome.run.out, "");
    EXPECT_NE(outcome.run.err.find("the package is damaged"), std::string::npos) << outcome.run.err;
    EXPECT_FALSE(machine.Exists("/var/engine.calls"));
    EXPECT_FALSE(machine.Exists("/var/zrk"));  // the component never started
  }
}

TEST_F(Package, TheFolderGoesAlsoWhenTheComponentIsKilled) {
  Vendor vendor = Vendors()[0];
  // The engine kills the component, its nearest ancestor of that name.
  vendor.files = [](int) {
    return std::vector<std::pair<std::string, std::string>>{
        {"orvaqlafwupdate",
         "#!/bin/sh\npwd >/var/engine.folder\np=$PPID\n"
         "while [ \"$p\" -gt 1 ] && [ \"$(cat /proc/$p/comm)\" != fchba-qlogic ]; do\n"
         "  p=$(cut -d' ' -f4 /proc/$p/stat)\ndone\n"
         "[ \"$p\" -gt 1 ] && kill -KILL \"$p\"\n"}};
  };
  SimulatedMachine machine;
  vendor.addAdapters(machine);
  Outcome packaged = RunPackage(machine, Pack(vendor, 0), {});
  EXPECT_EQ(packaged.run.exit_code, 128 + 9);
  std::string folder = machine.ReadFile("/var/engine.folder");
  ASSERT_FALSE(folder.empty());
  folder.pop_back();
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace fchba::testing
