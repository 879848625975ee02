/*
 * Tests CBaseCmp's adapter key, its catalogue lookup, its Discover steps and its default
 * operations. Adapter records are built in zero-filled memory, and one component replaces
 * BuildDeviceList with a counter so that Discover's own steps can be seen alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "discovery/hba_types.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

std::unique_ptr<AdapterRecord> Record(const char* pciId, const char* subsystemId) {
  auto record = std::make_unique<AdapterRecord>();
  // Zero-filling means each text field ends in a terminator after strcpy, provided the given text
  // fits.
  std::memset(record.get(), 0, sizeof *record);
  std::strcpy(record->pciIdText, pciId);
  std::strcpy(record->subsystemIdText, subsystemId);
  return record;
}

// A base component that counts its BuildDeviceList calls.
class CountingComponent : public CBaseCmp {
 public:
  explicit CountingComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}
  void BuildDeviceList() override { ++buildCalls; }
  int buildCalls = 0;
};

struct KeyCase {
  const char* pciId;
  const char* subsystemId;
  const wchar_t* key;
};

// Worked keys: "N/A" is dropped in any letter case, an empty part adds nothing, and hex letters
// keep their case.
TEST(MakeAdapterKey, GroupsTheIdentifiersInFoursSeparatedByDots) {
  const KeyCase kCases[] = {
      {"10772532", "10770167", L"1077.2532.1077.0167"},
      {"N/A", "10770167", L"1077.0167"},
      {"n/a", "10770167", L"1077.0167"},
      {"N/a", "10770167", L"1077.0167"},
      {"10772532", "N/A", L"1077.2532"},
      {"N/A", "n/A", L""},
      {"", "", L""},
      {"1077", "", L"1077"},
      {"10772", "", L"1077.2"},
      {"ABCDEF01", "", L"ABCD.EF01"},
  };
  ScratchFolder folder;
  fchba::testing::LoggedComponent component(folder.Path("log"));
  // Records are appended in table order, so adapter index i belongs to kCases[i].
  for (const KeyCase& c : kCases) component.adapters.Append(Record(c.pciId, c.subsystemId));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    EXPECT_EQ(component.MakeAdapterKey(static_cast<int>(i)), kCases[i].key) << kCases[i].pciId;
  }
  EXPECT_EQ(component.MakeAdapterKey(-1), L"");
  EXPECT_EQ(component.MakeAdapterKey(static_cast<int>(std::size(kCases))), L"");
}

TEST(MakeAdapterKey, NeverReadsPastAnUnterminatedField) {
  ScratchFolder folder;
  fchba::testing::LoggedComponent component(folder.Path("log"));
  auto record = std::make_unique<AdapterRecord>();
  // Fills every byte, the text fields included, with '1', leaving no terminator to stop at.
  std::memset(record.get(), '1', sizeof *record);  // no terminator anywhere
  component.adapters.Append(std::move(record));
  std::wstring key = component.MakeAdapterKey(0);
  // 256 + 256 digits with a dot after every four.
  EXPECT_EQ(key.size(), 512u + 127u);
  EXPECT_EQ(key.substr(0, 10), L"1111.1111.");
}

TEST(FindReferenceIndex, FindsTheFirstWholeMatchIgnoringCase) {
  ScratchFolder folder;
  fchba::testing::LoggedComponent component(folder.Path("log"));
  // Index 1 holds two ids in one text, index 0 is empty, and indexes 3 and 4 are the same id.
  for (const wchar_t* id : {L"", L"1077.2532.1077.0167 1077.2532.1077.0168", L"1077.2532.1077.ABCD",
                            L"1077.2532.1077.0167", L"1077.2532.1077.0167"}) {
    ReferenceDevice device;
    device.device_id = id;
    component.catalogue.devices.push_back(device);
  }
  // "0167" finds 3, the first of the two equal ids. "0168" and "1077.2532" appear only as part of
  // an id, so they find nothing. The empty key finds the empty id at 0.
  const std::pair<const wchar_t*, int> kCases[] = {
      {L"1077.2532.1077.0167", 3},  {L"1077.2532.1077.abcd", 2}, {L"1077.2532.1077.ABCD", 2},
      {L"1077.2532.1077.0168", -1}, {L"1077.2532", -1},          {L"", 0},
  };
  for (const auto& [key, expected] : kCases) {
    EXPECT_EQ(component.FindReferenceIndex(key), expected) << key;
  }
  component.catalogue.devices.clear();
  // Once the catalogue is empty, even the empty key finds nothing.
  EXPECT_EQ(component.FindReferenceIndex(L""), -1);
}

class BaseDiscover : public ::testing::Test {
 protected:
  // Members are built in declaration order, so folder_ exists before component_ takes its log path
  // and the fake platform is installed before any test runs.
  BaseDiscover() : scoped_(platform_), component_(folder_.Path("log")) {}

  std::string Discover(bool* result) {
    ::testing::internal::CaptureStdout();
    *result = component_.Discover();
    return ::testing::internal::GetCapturedStdout();
  }
  void AddCatalogueDevice(const wchar_t* type) {
    ReferenceDevice device;
    device.type = type;
    component_.catalogue.devices.push_back(device);
  }

  ScratchFolder folder_;
  fchba::testing::FakePlatform platform_;
  fchba::ScopedPlatform scoped_;
  CountingComponent component_;
};

TEST_F(BaseDiscover, WithoutAdaptersWarnsAndFails) {
  AddCatalogueDevice(L"Firmware");
  bool result = true;
  // With no adapters, the warning goes to both the console and the log.
  EXPECT_EQ(Discover(&result), "WARNING! : No supported adapters found.\n");
  EXPECT_FALSE(result);
  EXPECT_EQ(folder_.Read("log"), "WARNING! : No supported adapters found.\n");
  EXPECT_EQ(component_.buildCalls, 0);
  // The failure path leaves report.type unset even though the catalogue has a type.
  EXPECT_EQ(component_.report.type, L"");
}

TEST_F(BaseDiscover, AVendorLibraryThatAbortsFailsDiscoveryAndIsNamed) {
  platform_.AddFile("/etc/hba.conf", "broken\t/usr/lib/libbroken.so\n");
  // This library's registration entry point aborts the process when it is called.
  HBARegisterLibraryFunc aborts = [](HBA_ENTRYPOINTS*) -> HBA_STATUS { std::abort(); };
  platform_.AddLibrary("/usr/lib/libbroken.so", {{{"HBA_RegisterLibrary", reinterpret_cast<void*>(aborts)}}});
  // A record is present before Discover, yet the enumeration failure is still reported, because it
  // is checked before the adapter count.
  component_.adapters.Append(Record("10772532", "10770167"));  // kept from before, not discovered
  bool result = true;
  EXPECT_EQ(Discover(&result), "ERROR! : Adapter discovery failed: /usr/lib/libbroken.so\n");
  EXPECT_FALSE(result);
  EXPECT_EQ(folder_.Read("log"), "ERROR! : Adapter discovery failed: /usr/lib/libbroken.so\n");
  EXPECT_EQ(component_.buildCalls, 0);
}

// With two catalogue devices, only the first one's type is taken. The stale header fields are
// cleared, and the device list is built once for both adapters.
TEST_F(BaseDiscover, TakesTheFirstCatalogueTypeAndBuildsTheDeviceListOnce) {
  component_.adapters.Append(Record("10772532", "10770167"));
  component_.adapters.Append(Record("10772532", "10770167"));
  AddCatalogueDevice(L"Firmware");
  AddCatalogueDevice(L"Boot");
  component_.report.alt_name = L"stale";
  component_.report.version = L"stale";
  component_.report.takes_effect = L"stale";
  bool result = false;
  EXPECT_EQ(Discover(&result), "");
  EXPECT_TRUE(result);
  EXPECT_EQ(component_.buildCalls, 1);
  EXPECT_EQ(component_.report.type, L"Firmware");
  EXPECT_EQ(component_.report.alt_name, L"");
  EXPECT_EQ(component_.report.version, L"");
  EXPECT_EQ(component_.report.takes_effect, L"");
}

TEST_F(BaseDiscover, SucceedsWithAnEmptyCatalogue) {
  component_.adapters.Append(Record("10772532", "10770167"));
  bool result = false;
  Discover(&result);
  EXPECT_TRUE(result);
  EXPECT_EQ(component_.report.type, L"");
  EXPECT_FALSE(component_.HasDevices());
}

// With nothing overridden, the base operations change nothing and report zero.
TEST(BaseOperations, AreInertByDefault) {
  ScratchFolder folder;
  fchba::testing::LoggedComponent component(folder.Path("log"));
  EXPECT_EQ(component.NormalizeVersion(L"v.2.02 (x86)"), L"v.2.02 (x86)");
  EXPECT_EQ(component.PrepareKit(), 0);
  EXPECT_EQ(component.Flash(), 0);
  component.BuildDeviceList();
  EXPECT_FALSE(component.HasDevices());
  EXPECT_EQ(CBaseCmp::UpperCaseCopy(L"1077.2532.abcd"), L"1077.2532.ABCD");
}

}  // namespace
