// The run record on simulated machines: the line a discovery and an update
// append to /var/zrk/history.jsonl, that a record which cannot be written
// changes nothing else, and the rotation past 1 MiB.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/emulex_kit.h"
#include "tests/e2e/qlogic_machine.h"

namespace fchba::testing {
namespace {

const char kHistory[] = "/var/zrk/history.jsonl";
const std::string kVersion = FCHBA_PROJECT_VERSION;

// The due adapter with a serial number of its own; the current one keeps
// the fake library's.
QLogicAdapter DueWithSerial() {
  QLogicAdapter due = kDueAdapter;
  due.serialNumber = "RFD1234";
  return due;
}

void SetUpMachine(SimulatedMachine& machine) {
  AddQLogicAdapters(machine, {DueWithSerial(), kCurrentAdapter});
  machine.WriteFile("work/reference.xml", QLogicCatalogue());
  InstallFakeEngine(machine, "orvaqlafwupdate", {"stdout engine: writing boot code"});
}

const std::string kAdapters =
    "\"adapters\": ["
    "{\"key\": \"1077.2532.1077.0167\", \"model\": \"QX2100\", \"serial_number\": \"RFD1234\", "
    "\"node_wwn\": \"20:00:00:33:44:01:02:01\", \"port_wwns\": [\"21:00:00:33:44:01:02:01\"], "
    "\"pci_address\": \"0000:05:00.0\", \"items\": [{\"type\": \"Boot BIOS ROM\", \"catalogue_version\": \"2.02\", "
    "\"active_version\": \"2.00\", \"action\": \"upgrade\"}]}, "
    "{\"key\": \"1077.2a10.1077.013a\", \"model\": \"QX2200\", \"serial_number\": \"FAKE0001\", "
    "\"node_wwn\": \"20:00:00:33:44:01:02:02\", \"port_wwns\": [\"21:00:00:33:44:01:02:02\"], "
    "\"pci_address\": \"0000:07:00.0\", \"items\": [{\"type\": \"Boot BIOS ROM\", \"catalogue_version\": \"1.90\", "
    "\"active_version\": \"1.90\", \"action\": \"rewrite\"}]}]";

// The lines of the record file, each checked to end with "\n".
std::vector<std::string> RecordLines(const SimulatedMachine& machine) {
  std::vector<std::string> lines;
  const std::string text = machine.ReadFile(kHistory);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "a line without its end";
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The line without its time, which is checked for its form and to be the
// time of the run (now, give or take the test's own duration).
std::string WithoutTime(const std::string& line) {
  std::smatch match;
  static const std::regex kTime(R"re(^\{"time": "(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)", )re");
  EXPECT_TRUE(std::regex_search(line, match, kTime)) << line;
  if (match.empty()) return line;
  std::tm parts{};
  EXPECT_NE(strptime(match[1].str().c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts), nullptr);
  EXPECT_LE(std::abs(std::difftime(timegm(&parts), std::time(nullptr))), 600.0) << match[1];
  return "{" + match.suffix().str();
}

TEST(RunRecord, ADiscoveryAndAnUpdateAppendOneLineEach) {
  SimulatedMachine machine;
  SetUpMachine(machine);
  RunResult discovery = machine.Run("fchba-qlogic", {"/d", "report.xml"});
  ASSERT_EQ(discovery.exit_code, 3) << discovery.out;
  std::vector<std::string> lines = RecordLines(machine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(WithoutTime(lines[0]), "{\"executable\": \"fchba-qlogic\", \"version\": \"" + kVersion +
                                       "\", \"mode\": \"discover\", " + kAdapters +
                                       ", \"engine\": null, \"exit_code\": 3}");
  struct stat info {};
  ASSERT_EQ(stat(machine.HostPath(kHistory).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0133, 0u);  // nobody else writes it, nothing runs it

  RunResult update = machine.Run("fchba-qlogic", {"/s"});
  ASSERT_EQ(update.exit_code, 1) << update.out;
  lines = RecordLines(machine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(WithoutTime(lines[1]), "{\"executable\": \"fchba-qlogic\", \"version\": \"" + kVersion +
                                       "\", \"mode\": \"update\", " + kAdapters +
                                       ", \"engine\": {\"command\": \"./orvaqlafwupdate /s\", \"exit_code\": 0}, "
                                       "\"exit_code\": 1}");
}

// Runs that enumerated adapters but ran no engine, or ran it and failed.
TEST(RunRecord, ModesEnginesAndExitCodesOfOtherRuns) {
  struct Case {
    const char* label;
    std::vector<QLogicAdapter> adapters;
    std::vector<std::string> args;
    const char* engineConf;  // the fake engine's directive, or null
    int exitCode;
    std::string tail;  // the line from "mode" on, adapters left out
  };
  const Case kCases[] = {
      {"no adapters",
       {},
       {},
       nullptr,
       7,
       "\"mode\": \"update\", \"adapters\": [], \"engine\": null, \"exit_code\": 7}"},
      {"nothing due", {kCurrentAdapter}, {}, nullptr, 3, "\"mode\": \"update\", * \"engine\": null, \"exit_code\": 3}"},
      {"forced",
       {kCurrentAdapter},
       {"/f"},
       nullptr,
       1,
       "\"mode\": \"forced update\", * \"engine\": {\"command\": \"./orvaqlafwupdate /f\", \"exit_code\": 0}, "
       "\"exit_code\": 1}"},
      {"the engine killed",
       {kDueAdapter},
       {},
       "signal 9",
       137,
       "\"mode\": \"update\", * \"engine\": {\"command\": \"./orvaqlafwupdate\", \"exit_code\": 137}, "
       "\"exit_code\": 137}"},
      {"the engine failing",
       {kDueAdapter},
       {},
       "exit 2",
       7,
       "\"mode\": \"update\", * \"engine\": {\"command\": \"./orvaqlafwupdate\", \"exit_code\": 2}, \"exit_code\": 7}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    SimulatedMachine machine;
    AddQLogicAdapters(machine, c.adapters);
    machine.WriteFile("work/reference.xml", QLogicCatalogue());
    InstallFakeEngine(machine, "orvaqlafwupdate", {});
    if (c.engineConf != nullptr) machine.WriteFile("work/fake-engine.conf", std::string(c.engineConf) + "\n");
    RunResult run = machine.Run("fchba-qlogic", c.args);
    ASSERT_EQ(run.exit_code, c.exitCode) << run.out;
    std::vector<std::string> lines = RecordLines(machine);
    ASSERT_EQ(lines.size(), 1u);
    std::string line = WithoutTime(lines[0]);
    // The adapters' part stands as "*".
    const size_t from = line.find("\"adapters\": [{"), to = line.find("]}], \"engine\"");
    if (from != std::string::npos && to != std::string::npos) line.replace(from, to + 4 - from, "*");
    EXPECT_EQ(line, "{\"executable\": \"fchba-qlogic\", \"version\": \"" + kVersion + "\", " + c.tail);
  }
}

TEST(RunRecord, RunsThatNeverEnumeratedWriteNone) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool catalogue;
  };
  const Case kCases[] = {
      {"help", {"/h"}, true},
      {"the version", {"--version"}, true},
      {"an unusable command line", {"/d"}, true},
      {"no catalogue", {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    SimulatedMachine machine;
    AddQLogicAdapters(machine, {kDueAdapter});
    if (c.catalogue) machine.WriteFile("work/reference.xml", QLogicCatalogue());
    InstallFakeEngine(machine, "orvaqlafwupdate", {});
    machine.Run("fchba-qlogic", c.args);
    EXPECT_FALSE(machine.Exists(kHistory));
    EXPECT_EQ(FakeEngineCalls(machine), "");
  }
}

// Whatever sits at the record's path instead of a regular file: the run is
// exactly the run it would have been, nothing is written through a link,
// and a FIFO without a reader does not hold the run up.
TEST(RunRecord, ARecordThatCannotBeWrittenChangesNothingElse) {
  SimulatedMachine reference;
  SetUpMachine(reference);
  const RunResult expected = reference.Run("fchba-qlogic");
  ASSERT_EQ(expected.exit_code, 1);

  struct Case {
    const char* label;
    std::function<void(SimulatedMachine&)> occupy;
  };
  const Case kCases[] = {
      {"a folder", [](SimulatedMachine& m) { m.MakeDirectory(kHistory); }},
      {"a link to a file",
       [](SimulatedMachine& m) {
         m.WriteFile("/var/zrk/elsewhere", "kept\n");
         std::filesystem::create_symlink("/var/zrk/elsewhere", m.HostPath(kHistory));
       }},
      {"a dangling link",
       [](SimulatedMachine& m) { std::filesystem::create_symlink("/var/zrk/missing", m.HostPath(kHistory)); }},
      {"a FIFO", [](SimulatedMachine& m) { ASSERT_EQ(mkfifo(m.HostPath(kHistory).c_str(), 0644), 0); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    SimulatedMachine machine;
    SetUpMachine(machine);
    machine.MakeDirectory("/var/zrk");
    c.occupy(machine);
    RunResult run = machine.Run("fchba-qlogic");
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.exit_code, expected.exit_code);
    EXPECT_EQ(machine.Log(), reference.Log());
    EXPECT_EQ(FakeEngineCalls(machine), "[./orvaqlafwupdate]\n");
    if (machine.Exists("/var/zrk/elsewhere")) {
      EXPECT_EQ(machine.ReadFile("/var/zrk/elsewhere"), "kept\n");
    }
    EXPECT_FALSE(machine.Exists("/var/zrk/missing"));
    EXPECT_FALSE(machine.Exists("/var/zrk/history.jsonl.1"));
  }
}

// Another user can neither add to the record, nor put a link or anything
// else where root will append or rotate it.
TEST(RunRecord, AnotherUserCannotTamperWithIt) {
  SimulatedMachine machine;
  SetUpMachine(machine);
  ASSERT_EQ(machine.Run("fchba-qlogic", {"/d", "report.xml"}).exit_code, 3);
  const std::string before = machine.ReadFile(kHistory);
  RunResult attempt = machine.Run(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c",
       "cd /var/zrk || exit 99; echo '{\"forged\": 1}' >> history.jsonl; ln -s /etc/passwd history.jsonl.1; "
       "mv history.jsonl moved; rm -f history.jsonl; mkfifo history.jsonl.1; exit 0"});
  ASSERT_EQ(attempt.exit_code, 0) << attempt.err;  // it reached the folder
  EXPECT_EQ(machine.ReadFile(kHistory), before);
  EXPECT_FALSE(machine.Exists("/var/zrk/history.jsonl.1"));
  EXPECT_FALSE(machine.Exists("/var/zrk/moved"));
}

TEST(RunRecord, RotatesPastOneMebibyte) {
  SimulatedMachine machine;
  SetUpMachine(machine);
  std::string old;
  const std::string oldLine = "{\"time\": \"2026-01-01T00:00:00Z\", \"executable\": \"fchba-qlogic\"}\n";
  while (old.size() + oldLine.size() <= (1u << 20) - 100) old += oldLine;  // the new line does not fit beside it
  machine.WriteFile(kHistory, old);
  machine.WriteFile("/var/zrk/history.jsonl.1", "the oldest\n");
  RunResult run = machine.Run("fchba-qlogic", {"/d", "report.xml"});
  ASSERT_EQ(run.exit_code, 3) << run.out;
  EXPECT_EQ(machine.ReadFile("/var/zrk/history.jsonl.1"), old);
  std::vector<std::string> lines = RecordLines(machine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"mode\": \"discover\""), std::string::npos) << lines[0];

  // Below the limit the file grows.
  run = machine.Run("fchba-qlogic", {"/d", "report.xml"});
  EXPECT_EQ(RecordLines(machine).size(), 2u);
  EXPECT_EQ(machine.ReadFile("/var/zrk/history.jsonl.1"), old);
}

// The Emulex kit's query names each adapter and its identifiers only: the
// record has its key (in lower case) and its name, and "" for the rest.
TEST(RunRecord, TheEmulexQuerysAdaptersAndTheScriptThatRan) {
  SimulatedMachine machine;
  AddEmulexKit(machine);
  machine.WriteFile("work/reference.xml",
                    EmulexCatalogue({{"10df.f100.10df.00f1", "LPx-1000", "201A12", "503A8", "120"}}));
  SetEmulexQuery(machine,
                 "Adapter query 1.0\n"
                 "HBA=LPx-1000, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US201A11, Boot Code=UU503A8\n"
                 "HBA=Unlisted, PCI ID=1234, VID=1111, SSID=0001, SVID=1111, Firmware=AB1, Boot Code=AB1\n");
  RunResult run = machine.Run("fchba-emulex", {"/s"});
  ASSERT_EQ(run.exit_code, 1) << machine.Log();
  std::vector<std::string> lines = RecordLines(machine);
  ASSERT_EQ(lines.size(), 1u);
  const std::string line = WithoutTime(lines[0]);
  EXPECT_EQ(line.substr(0, line.find(", \"engine\": ")),
            "{\"executable\": \"fchba-emulex\", \"version\": \"" + kVersion +
                "\", \"mode\": \"update\", \"adapters\": ["
                "{\"key\": \"10df.f100.10df.00f1\", \"model\": \"LPx-1000\", \"serial_number\": \"\", "
                "\"node_wwn\": \"\", \"port_wwns\": [], \"pci_address\": \"\", \"items\": ["
                "{\"type\": \"Firmware\", \"catalogue_version\": \"201A12\", \"active_version\": \"201A11\", "
                "\"action\": \"upgrade\"}, "
                "{\"type\": \"Boot BIOS ROM\", \"catalogue_version\": \"503A8\", \"active_version\": \"503A8\", "
                "\"action\": \"rewrite\"}]}, "
                "{\"key\": \"1111.1234.1111.0001\", \"model\": \"Unlisted\", \"serial_number\": \"\", "
                "\"node_wwn\": \"\", \"port_wwns\": [], \"pci_address\": \"\", \"items\": []}]");
  // The command as the shell was given it: the script in the run's own kit
  // folder, without the log's redirections.
  static const std::regex kEngine(
      R"(, "engine": \{"command": "'\./fchba-kit-\w+/elxflashStandalone/lx/elxflash\.sh'  /update", )"
      R"("exit_code": 0\}, "exit_code": 1\}$)");
  EXPECT_TRUE(std::regex_search(line, kEngine)) << line;
}

}  // namespace
}  // namespace fchba::testing
