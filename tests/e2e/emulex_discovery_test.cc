// Self-discovery runs of the Emulex executable: the kit's query lines
// become devices with a firmware and a boot code item.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/emulex_kit.h"
#include "tests/harness/simulated_machine.h"
#include "tests/support/run_console.h"

namespace fchba::testing {
namespace {

// Runs fchba-emulex with /d report.xml on simulated machines that hold the fake flash kit, a
// catalogue, and the text the kit's script prints for /q, then checks the report it writes. In
// every discovery run the script is called once with /q, the exit code is 3, and the console and
// the log hold the same text. One test compares a whole report byte for byte. The table test
// reduces each report with Values and ReportedDevices to the device id and the active version and
// action of the two items, so each case states only what its query line changes. Other tests cover
// very long adapter lines and how the kit is unpacked and removed.
const std::string kDiscoveryConsole = kRunStart + kEmulexKitPrepared + "Generating self-discovery XML...done.\n";

// Every test passes the same relative path, so the report is read back from work/report.xml.
RunResult Discover(SimulatedMachine& machine) { return machine.Run("fchba-emulex", {"/d", "report.xml"}); }

TEST(EmulexDiscovery, WritesTwoItemsPerMatchedAdapterByteForByte) {
  SimulatedMachine machine;
  AddEmulexKit(machine);
  // The first catalogue id is in lower case and the second in upper case, yet the report prints
  // each id as the query spelled it, padded to four hex digits per part. This shows that matching
  // ignores case.
  machine.WriteFile("work/reference.xml",
                    EmulexCatalogue({{"10df.f100.10df.00f1", "LPx-1000", "201A12", "503A8", "120"},
                                     {"19A2.0710.10DF.E602", "OCx-2000", "4051", "701", "60"}}));
  // The header line and the Unlisted adapter, whose key is in no catalogue entry, give no device.
  // Versions lose their first two characters, so US201A11 becomes active 201A11, older than
  // 201A12, which gives upgrade. The OCe adapter's boot code gets no active version and so is
  // upgraded.
  SetEmulexQuery(machine,
                 "Adapter query 1.0\n"
                 "HBA=LPx-1000 Fibre Channel Adapter, Port=0, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, "
                 "Firmware=US201A11, Boot Code=UU503A8, Driver=8.1\r\n"
                 "HBA=Unlisted, PCI ID=1234, VID=1111, SSID=0001, SVID=1111, Firmware=AB1, Boot Code=AB1\n"
                 "HBA=OCe2000, PCI ID=710, VID=19a2, SSID=e602, SVID=10df, Firmware=FW4051, Boot Code=BC700, "
                 "Link=up");
  RunResult run = Discover(machine);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, kDiscoveryConsole);
  EXPECT_EQ(machine.Log(), kDiscoveryConsole);
  // Discovery queries the kit once and does not run an update.
  EXPECT_EQ(EmulexCalls(machine), "kit-1 [/q]\n");
  // Each device gets a Firmware item and a Boot BIOS ROM item. The version, the duration and the
  // product id come from the catalogue entry, not from the query's HBA name. The top-level fields
  // and the bus and function numbers stay empty.
  EXPECT_EQ(machine.ReadFile("work/report.xml"),
            "<?xml version=\"1.0\"?>\n"
            "<orva_rom_discovery version=\"2.0.0.0\">\n"
            "  <type value=\"\"/>\n"
            "  <alt_name value=\"\"/>\n"
            "  <version value=\"\"/>\n"
            "  <takes_effect value=\"\"/>\n"
            "  <devices>\n"
            "    <device>\n"
            "      <device_id value=\"10DF.F100.10DF.00F1\"/>\n"
            "      <product_id value=\"LPx-1000\"/>\n"
            "      <busnumber value=\"\"/>\n"
            "      <funcnumber value=\"\"/>\n"
            "      <fw_item>\n"
            "        <type value=\"Firmware\"/>\n"
            "        <firmware_id value=\"\"/>\n"
            "        <version value=\"201A12\"/>\n"
            "        <active_version value=\"201A11\"/>\n"
            "        <action value=\"upgrade\"/>\n"
            "        <duration value=\"120\"/>\n"
            "        <message value=\"\"/>\n"
            "        <shared value=\"no\"/>\n"
            "      </fw_item>\n"
            "      <fw_item>\n"
            "        <type value=\"Boot BIOS ROM\"/>\n"
            "        <firmware_id value=\"\"/>\n"
            "        <version value=\"503A8\"/>\n"
            "        <active_version value=\"503A8\"/>\n"
            "        <action value=\"rewrite\"/>\n"
            "        <duration value=\"120\"/>\n"
            "        <message value=\"\"/>\n"
            "        <shared value=\"\"/>\n"
            "      </fw_item>\n"
            "    </device>\n"
            "    <device>\n"
            "      <device_id value=\"19a2.0710.10df.e602\"/>\n"
            "      <product_id value=\"OCx-2000\"/>\n"
            "      <busnumber value=\"\"/>\n"
            "      <funcnumber value=\"\"/>\n"
            "      <fw_item>\n"
            "        <type value=\"Firmware\"/>\n"
            "        <firmware_id value=\"\"/>\n"
            "        <version value=\"4051\"/>\n"
            "        <active_version value=\"4051\"/>\n"
            "        <action value=\"rewrite\"/>\n"
            "        <duration value=\"60\"/>\n"
            "        <message value=\"\"/>\n"
            "        <shared value=\"no\"/>\n"
            "      </fw_item>\n"
            "      <fw_item>\n"
            "        <type value=\"Boot BIOS ROM\"/>\n"
            "        <firmware_id value=\"\"/>\n"
            "        <version value=\"701\"/>\n"
            "        <active_version value=\"\"/>\n"
            "        <action value=\"upgrade\"/>\n"
            "        <duration value=\"60\"/>\n"
            "        <message value=\"\"/>\n"
            "        <shared value=\"\"/>\n"
            "      </fw_item>\n"
            "    </device>\n"
            "  </devices>\n"
            "</orva_rom_discovery>\n");
}

// What the report says about one device: its id, then per item the active
// version and the action.
struct ReportedDevice {
  std::string deviceId;
  std::string firmwareActive, firmwareAction;
  std::string bootActive, bootAction;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of devices, and the operator<<
  // below prints them when they differ.
  bool operator==(const ReportedDevice&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReportedDevice& d) {
  return out << "{" << d.deviceId << " fw=" << d.firmwareActive << "/" << d.firmwareAction << " boot=" << d.bootActive
             << "/" << d.bootAction << "}";
}

// The values of the elements named `name`, in document order.
std::vector<std::string> Values(const std::string& xml, const std::string& name) {
  std::vector<std::string> values;
  const std::string open = "<" + name + " value=\"";
  // Each search starts one past the last match, so the loop always moves forward. The leading <
  // keeps a name such as version from matching inside active_version. A value runs to the next
  // double quote; if there is none, substr takes the rest of the text.
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    size_t start = at + open.size();
    values.push_back(xml.substr(start, xml.find('"', start) - start));
  }
  return values;
}

std::vector<ReportedDevice> ReportedDevices(const std::string& xml) {
  // This assumes every device has exactly two items, firmware then boot, in document order. Device
  // i owns the active and action values at 2i and 2i+1; for example, the second device reads
  // indexes 2 and 3. The loop stops at the first device whose pairs are missing instead of reading
  // past the vectors.
  std::vector<std::string> ids = Values(xml, "device_id");
  std::vector<std::string> actives = Values(xml, "active_version");
  std::vector<std::string> actions = Values(xml, "action");
  std::vector<ReportedDevice> devices;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (actives.size() < 2 * i + 2 || actions.size() < 2 * i + 2) break;
    devices.push_back({ids[i], actives[2 * i], actions[2 * i], actives[2 * i + 1], actions[2 * i + 1]});
  }
  return devices;
}

// Every case runs against this catalogue.
const std::vector<EmulexCatalogueDevice> kCatalogue = {
    {"10df.f100.10df.00f1", "LPx-1000", "201A12", "503A8"},
    {"00df.0001.0abc.0002", "LPx-10", "11", "22"},
    {"19a2.0710.10df.e602", "OCx-2000", "4051", "701"},
};

// Builds a query line of the form HBA=name, ids, versions, joined by a comma and a space, so each
// case can vary one part.
std::string Line(const std::string& name, const std::string& ids, const std::string& versions) {
  return std::string("HBA=").append(name).append(", ").append(ids).append(", ").append(versions);
}
// SSID=F1 is short on purpose: the key pads it to 00F1 so that it meets the catalogue's first
// entry.
const char kIds[] = "PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF";
const char kVersions[] = "Firmware=US201A12, Boot Code=UU503A8, Driver=1";

TEST(EmulexDiscovery, ReadsQueryLines) {
  const std::string kTail = "Firmware=FW4051, Boot Code=BC701";
  const std::string kOceIds = "PCI ID=0710, VID=19A2, SSID=E602, SVID=10DF";
  // The name is 1,048,576 commas, placed before valid ids and versions; the case expects the line
  // to match like a short one.
  const std::string kMegabyteLine = "HBA=" + std::string(1 << 20, ',') + kIds + ", " + kVersions;
  struct Case {
    const char* label;
    std::string query;
    std::vector<ReportedDevice> expected;
  };
  // The cases pin down these rules. The key is VID.PCI ID.SVID.SSID, each part padded to four hex
  // digits. Versions drop their first two characters, and an empty version gives upgrade. An
  // upper-case OCe anywhere before PCI ID empties the boot version. A line must start with HBA=,
  // have its fields in order, a non-empty name, ids of at most four hex digits and values without
  // dots. Each matching line becomes one device, in query order, duplicates included.
  const Case kCases[] = {
      {"key in vendor, device, subsystem vendor, subsystem order, padded",
       Line("A", kIds, kVersions) + "\n",
       {{"10DF.F100.10DF.00F1", "201A12", "rewrite", "503A8", "rewrite"}}},
      {"lower case kept and matched ignoring case",
       Line("A", "PCI ID=f100, VID=10df, SSID=00f1, SVID=10dF", kVersions) + "\n",
       {{"10df.f100.10dF.00f1", "201A12", "rewrite", "503A8", "rewrite"}}},
      {"every part padded",
       Line("A", "PCI ID=1, VID=DF, SSID=2, SVID=ABC", "Firmware=US11, Boot Code=UU22") + "\n",
       {{"00DF.0001.0ABC.0002", "11", "rewrite", "22", "rewrite"}}},
      {"carriage return before the line end",
       Line("A", kIds, "Firmware=US201A12, Boot Code=UU503A8") + "\r\n",
       {{"10DF.F100.10DF.00F1", "201A12", "rewrite", "503A8", "rewrite"}}},
      {"values of two characters give empty versions",
       Line("A", kIds, "Firmware=US, Boot Code=UU") + "\n",
       {{"10DF.F100.10DF.00F1", "", "upgrade", "", "upgrade"}}},
      {"values of one character give empty versions",
       Line("A", kIds, "Firmware=U, Boot Code=U") + "\n",
       {{"10DF.F100.10DF.00F1", "", "upgrade", "", "upgrade"}}},
      {"older versions on the adapter",
       Line("A", kIds, "Firmware=US201A11, Boot Code=UU503A7") + "\n",
       {{"10DF.F100.10DF.00F1", "201A11", "upgrade", "503A7", "upgrade"}}},
      {"newer versions on the adapter",
       Line("A", kIds, "Firmware=US301, Boot Code=UU603") + "\n",
       {{"10DF.F100.10DF.00F1", "301", "downgrade", "603", "downgrade"}}},
      {"OCe in the name drops the boot code version",
       Line("OCe-X1", kOceIds, kTail) + "\n",
       {{"19A2.0710.10DF.E602", "4051", "rewrite", "", "upgrade"}}},
      {"greedy name: OCe in a field before PCI ID counts",
       Line("LPx, Family=OCe, Port=1", kOceIds, kTail) + "\n",
       {{"19A2.0710.10DF.E602", "4051", "rewrite", "", "upgrade"}}},
      {"OCe after PCI ID does not count",
       Line("LPx", kOceIds, kTail + ", Family=OCe") + "\n",
       {{"19A2.0710.10DF.E602", "4051", "rewrite", "701", "rewrite"}}},
      {"lower-case oce does not count",
       Line("oce11102", kOceIds, kTail) + "\n",
       {{"19A2.0710.10DF.E602", "4051", "rewrite", "701", "rewrite"}}},
      {"lines in order, the last without a line end",
       Line("B", "PCI ID=710, VID=19a2, SSID=e602, SVID=10df", kTail) + "\n" + Line("A", kIds, kVersions),
       {{"19a2.0710.10df.e602", "4051", "rewrite", "701", "rewrite"},
        {"10DF.F100.10DF.00F1", "201A12", "rewrite", "503A8", "rewrite"}}},
      {"the same adapter twice gives two devices",
       Line("A", kIds, kVersions) + "\n" + Line("A", kIds, kVersions),
       {{"10DF.F100.10DF.00F1", "201A12", "rewrite", "503A8", "rewrite"},
        {"10DF.F100.10DF.00F1", "201A12", "rewrite", "503A8", "rewrite"}}},
      {"lines that do not match",
       "\n\n" + Line("A", "PCI ID=F100, VID=10DF, SSID=F1", kVersions) + "\n" +         // no SVID
           Line("A", "PCI ID=F1000, VID=10DF, SSID=F1, SVID=10DF", kVersions) + "\n" +  // five digits
           Line("A", kIds, "Firmware=US2.01, Boot Code=UU503A8") + "\n" +               // a dot
           Line("A", kIds, "Firmware=US201A12, Boot Code=") + "\n" +                    // no boot code
           " " + Line("A", kIds, kVersions) + "\n" +                                    // not at the start
           Line("A", "VID=10DF, PCI ID=F100, SSID=F1, SVID=10DF", kVersions) + "\n" +   // order
           Line("", kIds, kVersions) + "\n" +                                           // empty name
           Line("A", "PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF", "Boot Code=UU5, Firmware=US2") + "\n",
       {}},
      {"a key the catalogue does not list", Line("A", "PCI ID=F101, VID=10DF, SSID=F1, SVID=10DF", kVersions), {}},
      {"NUL bytes inside the name and after the line",
       Line(std::string("A\0B", 3), kIds, kVersions) + std::string("\n\0\0\n", 4) + Line("B", kOceIds, kTail),
       {{"10DF.F100.10DF.00F1", "201A12", "rewrite", "503A8", "rewrite"},
        {"19A2.0710.10DF.E602", "4051", "rewrite", "701", "rewrite"}}},
      {"a megabyte adapter line is read like any other",
       kMegabyteLine + "\n" + Line("B", kOceIds, kTail) + "\n",
       {{"10DF.F100.10DF.00F1", "201A12", "rewrite", "503A8", "rewrite"},
        {"19A2.0710.10DF.E602", "4051", "rewrite", "701", "rewrite"}}},
      {"no output at all", "", {}},
  };
  // Each case starts on a fresh machine, so the report read back is the one this case wrote. A
  // case expecting no devices still needs the run to succeed and print the usual console.
  for (const Case& c : kCases) {
    SimulatedMachine machine;
    AddEmulexKit(machine);
    machine.WriteFile("work/reference.xml", EmulexCatalogue(kCatalogue));
    SetEmulexQuery(machine, c.query);
    RunResult run = Discover(machine);
    EXPECT_EQ(run.exit_code, 3) << c.label;
    EXPECT_EQ(run.out, kDiscoveryConsole) << c.label;
    EXPECT_EQ(ReportedDevices(machine.ReadFile("work/report.xml")), c.expected) << c.label;
  }
}

TEST(EmulexDiscovery, ReadsLongAdapterLines) {
  const std::string kLine = Line("A", kIds, kVersions);
  // For 4097 the name becomes A followed by (4097 minus the base line's length) x characters, so
  // the whole line is exactly that long.
  for (size_t length : {size_t{4097}, size_t{1} << 20}) {
    // The adapter name pads the line to the length.
    const std::string line = Line(std::string("A").append(length - kLine.size(), 'x'), kIds, kVersions);
    ASSERT_EQ(line.size(), length);
    SimulatedMachine machine;
    AddEmulexKit(machine);
    machine.WriteFile("work/reference.xml", EmulexCatalogue(kCatalogue));
    SetEmulexQuery(machine, line + "\n");
    RunResult run = Discover(machine);
    EXPECT_EQ(ReportedDevices(machine.ReadFile("work/report.xml")).size(), 1u) << length;
  }
}

TEST(EmulexDiscovery, UnpacksTheKitWithAnExecutableButNotWorldWritableScriptAndRemovesIt) {
  SimulatedMachine machine;
  AddEmulexKit(machine);
  machine.WriteFile("work/reference.xml", EmulexCatalogue(kCatalogue));
  Discover(machine);
  // The archive stores the script as 644, so 755 shows that the run added execute permission for
  // everyone but write permission for the owner only.
  EXPECT_EQ(EmulexScriptMode(machine), "755");
  std::vector<std::string> left;
  // Only directories count: files in work/ such as the archive and the call record stay, while the
  // folder the kit was unpacked into must be gone.
  for (const auto& entry : std::filesystem::directory_iterator(machine.HostPath("work/"))) {
    if (entry.is_directory()) left.push_back(entry.path().filename());
  }
  // The streamed message is evaluated only when the expectation fails, and then left is not empty.
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace fchba::testing
