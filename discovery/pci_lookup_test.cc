/*
 * Drives LookupPciIdentity against a fake platform that returns scripted output for each exact
 * shell command, fails commands on request, reports which paths exist and records every command it
 * runs. Each test installs its own fake through ScopedPlatform, scripts the search, confirm and
 * read pipelines, and then checks the result, the address and the exact sequence of commands.
 * Because commands match as whole strings, any change to the format strings in pci_lookup.cc must
 * be mirrored in kSearch, Confirm and Read.
 */
#include "discovery/pci_lookup.h"

#include <gtest/gtest.h>

#include "tests/support/fake_platform.h"

namespace {

// The search for domain 0, bus 5, function 1: %.4x gives 0000, %.2x gives 05 and %x gives 1.
const std::string kSearch = "find /sys -name subsystem_vendor | grep -i -e '0000:05:\\(\\w\\)*\\.1'";
const std::string kGood = "/sys/devices/pci0000:00/0000:00:03.0/0000:05:00.1";
// The decoy sits under a folder named 0000:05:00.1, so the search finds it too. Only its confirm
// count (1) rules it out.
const std::string kDecoy = "/sys/devices/pci0000:00/0000:05:00.1/0000:06:00.0";

// 1077 and 0138 are the %.4x renderings of the subsystem identifiers 0x1077 and 0x0138 that Lookup
// passes.
std::string Confirm(const std::string& directory) {
  return "cat " + directory + "/subsystem_vendor " + directory + "/subsystem_device | grep -i -E '1077|0138' | wc -l";
}

std::string Read(const std::string& directory) { return "cat " + directory + "/vendor " + directory + "/device"; }

class PciLookupTest : public ::testing::Test {
 protected:
  // Adds the three files that Confirms checks for before it runs any shell command, plus the line
  // count that the confirm pipeline will print.
  void AddDevice(const std::string& directory, const std::string& confirmCount) {
    for (const char* file : {"/subsystem_device", "/vendor", "/device"}) platform_.AddPath(directory + file);
    platform_.SetCaptureOutput(Confirm(directory), confirmCount);
  }

  std::string Lookup() { return LookupPciIdentity(0, 5, 1, 0x1077, 0x0138); }

  fchba::testing::FakePlatform platform_;
  // Declared after platform_, so the fake exists before it is installed and is uninstalled before
  // it is destroyed.
  fchba::ScopedPlatform scoped_{platform_};
};

TEST_F(PciLookupTest, ConfirmedDeviceAfterADecoyYieldsVendorAndDevice) {
  platform_.SetCaptureOutput(kSearch, kDecoy + "/subsystem_vendor\n" + kGood + "/subsystem_vendor\n");
  AddDevice(kDecoy, "1\n");
  AddDevice(kGood, "2\n");
  platform_.SetCaptureOutput(Read(kGood), "0x1077\n0x2532\n");
  EXPECT_EQ(Lookup(), "10772532");
  EXPECT_EQ(platform_.captured_commands(),
            (std::vector<std::string>{kSearch, Confirm(kDecoy), Confirm(kGood), Read(kGood)}));
}

TEST_F(PciLookupTest, SearchTextCarriesDomainBusAndFunction) {
  LookupPciIdentity(0x12, 0xab, 0xf, 0, 0);
  ASSERT_FALSE(platform_.captured_commands().empty());
  EXPECT_EQ(platform_.captured_commands()[0], "find /sys -name subsystem_vendor | grep -i -e '0012:ab:\\(\\w\\)*\\.f'");
}

// The leading empty line is skipped. The incomplete candidate lacks /device, so no confirm command
// runs for it. The search stops at kGood, so later is never confirmed or read.
TEST_F(PciLookupTest, FirstConfirmedCandidateWinsAndMissingFilesAreSkipped) {
  const std::string incomplete = "/sys/devices/pci0000:00/0000:05:01.1";
  const std::string later = "/sys/devices/pci0000:00/0000:05:02.1";
  platform_.SetCaptureOutput(kSearch, "\n" + incomplete + "/subsystem_vendor\n" + kGood + "/subsystem_vendor\n" +
                                          later + "/subsystem_vendor\n");
  platform_.AddPath(incomplete + "/subsystem_device");  // no vendor or device file
  platform_.AddPath(incomplete + "/vendor");
  AddDevice(kGood, "2\n");
  AddDevice(later, "2\n");
  platform_.SetCaptureOutput(Read(kGood), "0x1abc\n0x0f10\n");
  EXPECT_EQ(Lookup(), "1abc0f10");
  EXPECT_EQ(platform_.captured_commands(), (std::vector<std::string>{kSearch, Confirm(kGood), Read(kGood)}));
}

struct NotFoundCase {
  const char* label;
  std::string confirmCount;
  std::string readOutput;
};

// Each case builds and installs its own fake inside the loop, so no script or recorded command
// leaks from one case into the next.
TEST_F(PciLookupTest, AnythingShortOfTwoConfirmedLinesAndTwoIdentifiersIsNotFound) {
  const NotFoundCase cases[] = {
      {"count 1", "1\n", "0x1077\n0x2532\n"},
      {"count 3", "3\n", "0x1077\n0x2532\n"},
      {"no count", "", "0x1077\n0x2532\n"},
      {"one line read", "2\n", "0x1077\n"},
      {"nothing read", "2\n", ""},
      {"not a number", "2\n", "0x1077\nabsent\n"},
      {"not a 16-bit identifier", "2\n", "0x1077\n0x12345\n"},
  };
  for (const NotFoundCase& c : cases) {
    fchba::testing::FakePlatform platform;
    fchba::ScopedPlatform scoped(platform);
    platform.SetCaptureOutput(kSearch, kGood + "/subsystem_vendor\n");
    for (const char* file : {"/subsystem_device", "/vendor", "/device"}) platform.AddPath(kGood + file);
    platform.SetCaptureOutput(Confirm(kGood), c.confirmCount);
    platform.SetCaptureOutput(Read(kGood), c.readOutput);
    EXPECT_EQ(Lookup(), "N/A") << c.label;
  }
}

// The second half installs a fresh fake. The semicolon fails the plain-path check, so only the
// search command ever runs.
TEST_F(PciLookupTest, FailedCommandsAndUnsafePathsYieldNotFound) {
  platform_.SetCaptureFails(kSearch);
  EXPECT_EQ(Lookup(), "N/A");

  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped(platform);
  const std::string unsafe = "/sys/devices/0000:05:00.1;reboot";
  platform.SetCaptureOutput(kSearch, unsafe + "/subsystem_vendor\n");
  for (const char* file : {"/subsystem_device", "/vendor", "/device"}) platform.AddPath(unsafe + file);
  EXPECT_EQ(Lookup(), "N/A");
  EXPECT_EQ(platform.captured_commands(), std::vector<std::string>{kSearch}) << "the path reached a shell";
}

}  // namespace

namespace {

TEST_F(PciLookupTest, TellsWhereTheConfirmedFunctionSitsWhenItsFolderIsNamedLikeOne) {
  struct Case {
    std::string folder;
    const char* address;  // "-" for left alone
  };
  const Case kCases[] = {
      {kGood, "0000:05:00.1"},
      {"/sys/devices/pci0000:00/0000:05:1F.1", "0000:05:1F.1"},
      {"/sys/devices/pci0000:00/0000:00:03.0/virtual-05.1", "-"},  // found by a parent's name
      {"/sys/devices/pci0000:00/0000:05:00.1/extra:00", "-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    fchba::testing::FakePlatform platform;
    fchba::ScopedPlatform scoped(platform);
    platform.SetCaptureOutput(kSearch, c.folder + "/subsystem_vendor\n");
    for (const char* file : {"/subsystem_device", "/vendor", "/device"}) platform.AddPath(c.folder + file);
    platform.SetCaptureOutput(Confirm(c.folder), "2\n");
    platform.SetCaptureOutput(Read(c.folder), "0x1077\n0x2532\n");
    std::string address = "-";
    EXPECT_EQ(LookupPciIdentity(0, 5, 1, 0x1077, 0x0138, &address), "10772532");
    EXPECT_EQ(address, c.address);
  }
  // Nothing confirmed: nothing told.
  platform_.SetCaptureOutput(kSearch, kGood + "/subsystem_vendor\n");
  // A count of 1 confirms nothing, so the lookup returns N/A and the address stays "-".
  AddDevice(kGood, "1\n");
  std::string address = "-";
  EXPECT_EQ(LookupPciIdentity(0, 5, 1, 0x1077, 0x0138, &address), "N/A");
  EXPECT_EQ(address, "-");
}

}  // namespace
