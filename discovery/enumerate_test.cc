/*
 * Checks adapter enumeration against a fake HBA library that a test installs with a text script.
 * The script lists adapters and the calls that should fail, crash or hang, and the HBA
 * configuration names the library. The first suite reads in this process; the second runs the
 * enumeration in a child and compares or checks for failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "discovery/adapter_record.h"
#include "discovery/hba_layer_testing.h"
#include "tests/support/fake_library_fixture.h"

namespace {

class EnumerateTest : public FakeLibraryFixture {};

// Three adapters are expected. "good" loses its first port read, "broken" loses its attributes,
// and "portless" has no ports.
TEST_F(EnumerateTest, FailedAdaptersStillYieldRecordsAfterTheFailureLine) {
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so",
                 "adapter good\nnode-wwn 20:00:00:e0:8b:01:02:03\nvendor-specific-id 0x01381077\n"
                 "port 21:00:00:e0:8b:01:02:03\nport 21:01:00:e0:8b:01:02:03\nfail-port GetAdapterPortAttributes 0\n"
                 "model QX2000  \n"
                 "adapter broken\nnode-wwn 20:00:00:e0:8b:01:02:04\nfail GetAdapterAttributes\n"
                 "adapter portless\nnode-wwn 20:00:00:e0:8b:01:02:05\n");
  SetHbaConf("fake\t/usr/lib/libfakehba.so\n");
  AdapterRecordList records;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(records.EnumerateAdaptersInProcess(), 1);
  // One line for each adapter read only in part: "good" and "broken".
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "MRA get returned failed status!\nMRA get returned failed status!\n");
  ASSERT_EQ(records.Count(), 3u);

  const AdapterRecord& good = records.At(0);
  EXPECT_STREQ(good.nodeWwnText, "20:00:00:E0:8B:01:02:03");
  EXPECT_STREQ(good.portWwnText, "21:01:00:E0:8B:01:02:03");  // the first port could not be read
  // vendor-specific-id 0x01381077 splits into low 0x1077 and high 0x0138, and MakeRecord prints
  // the low half first, giving "10770138".
  EXPECT_STREQ(good.subsystemIdText, "10770138");
  EXPECT_STREQ(good.pciIdText, "N/A");  // no sysfs here
  // Record fields are copied without TidyText, so the model keeps its trailing spaces.
  EXPECT_STREQ(good.model, "QX2000  ");

  const AdapterRecord& broken = records.At(1);
  EXPECT_STREQ(broken.nodeWwnText, "00:00:00:00:00:00:00:00");
  EXPECT_STREQ(broken.portWwnText, "");
  EXPECT_STREQ(broken.subsystemIdText, "00000000");
  for (const char* text :
       {broken.driverVersion, broken.firmwareVersion, broken.optionRomVersion, broken.model, broken.hardwareVersion}) {
    EXPECT_STREQ(text, "Undefined");
  }
  EXPECT_STREQ(records.At(2).portWwnText, "");  // an adapter without ports

  // The adapters are released, and with them the layer.
  EXPECT_EQ(platform_.open_library_count(), 0);
  // The layer's library table is checked after release through the row's state value.
  EXPECT_EQ(HbaLibraryRow(0).state, 2);
}

// Enumeration appends to what the list already holds. The manual record stays, 1 remains 1 with no
// configuration, and two fake adapters then make 3.
TEST_F(EnumerateTest, NoConfigurationMeansNoRecordsAndEnumerationAppends) {
  AdapterRecordList records;
  records.Append(std::make_unique<AdapterRecord>());
  EXPECT_EQ(records.EnumerateAdaptersInProcess(), 1);
  EXPECT_EQ(records.Count(), 1u);

  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter a\nadapter b\n");
  SetHbaConf("fake\t/usr/lib/libfakehba.so\n");
  EXPECT_EQ(records.EnumerateAdaptersInProcess(), 1);
  EXPECT_EQ(records.Count(), 3u);
}

TEST_F(EnumerateTest, LongTextsAreCutToTheRecordFields) {
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter a\nattributes-unterminated\n");
  SetHbaConf("fake\t/usr/lib/libfakehba.so\n");
  AdapterRecordList records;
  records.EnumerateAdaptersInProcess();
  ASSERT_EQ(records.Count(), 1u);
  // 256 bytes of model text fit a 256-byte field only when cut by one.
  EXPECT_EQ(std::string(records.At(0).model).size(), 255u);
  // driverVersion has 512 bytes, so the same 256-byte text fits whole.
  EXPECT_EQ(std::string(records.At(0).driverVersion).size(), 256u);
}

}  // namespace

namespace {

// The enumeration as the run does it: in a child process.
class IsolatedEnumerateTest : public FakeLibraryFixture {
 protected:
  void SetUp() override {
    FakeLibraryFixture::SetUp();
    // The limit is shortened so that the "hang OpenAdapter" case ends well inside the 5-second
    // check below.
    SetEnumerationTimeLimitForTesting(std::chrono::milliseconds(1500));
    InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so",
                   "adapter good\nadapter partly\nfail GetAdapterAttributes\n");
  }
  void TearDown() override {
    // The limit is a global, so later tests would inherit 1500 ms without this reset.
    SetEnumerationTimeLimitForTesting(kEnumerationTimeLimit);
    FakeLibraryFixture::TearDown();
  }
};

TEST_F(IsolatedEnumerateTest, AHealthyEnumerationGivesWhatTheInProcessOneGives) {
  SetHbaConf("fake\t/usr/lib/libfakehba.so\n");
  AdapterRecordList isolated, inProcess;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(isolated.EnumerateAdapters(), 1);
  // Only "partly" fails its attribute read, so one line is printed, as the in-process reading
  // prints it.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "MRA get returned failed status!\n");
  EXPECT_EQ(isolated.failedLibrary(), "");
  ::testing::internal::CaptureStdout();
  inProcess.EnumerateAdaptersInProcess();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(isolated.Count(), 2u);
  ASSERT_EQ(inProcess.Count(), 2u);
  // Compared byte for byte across the whole struct, so the bytes after each text's NUL must match
  // too.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&isolated.At(i), &inProcess.At(i), sizeof(AdapterRecord)), 0);
}

TEST_F(IsolatedEnumerateTest, AMisbehavingLibraryFailsTheEnumerationAndIsNamed) {
  struct Case {
    std::string fakehba;    // libfakehba.so's configuration
    std::string bfahbaapi;  // the vendor library loaded directly for the extension
    const char* library;    // named as the culprit
  };
  // Each case ends or stalls the child in a different way, inside a different call. libfakehba2.so
  // is listed first and behaves, so the named library has to be the one active at the time, not
  // merely the first one loaded.
  const Case cases[] = {
      {"crash load\nadapter a\n", "", "/usr/lib/libfakehba.so"},
      {"abort HBA_RegisterLibrary\nadapter a\n", "", "/usr/lib/libfakehba.so"},
      {"exit HBA_RegisterLibrary 0\nadapter a\n", "", "/usr/lib/libfakehba.so"},
      {"exit GetNumberOfAdapters 3\nadapter a\n", "", "/usr/lib/libfakehba.so"},
      {"hang OpenAdapter\nadapter a\n", "", "/usr/lib/libfakehba.so"},
      {"adapter a\n", "crash ZRKFC_LoadLibrary\n", "/usr/lib/bfahbaapi.so"},
  };
  InstallLibrary("/usr/lib/libfakehba2.so", "libfakehba2.so", "adapter other\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fakehba + c.bfahbaapi);
    InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", c.fakehba);
    InstallLibrary("/usr/lib/bfahbaapi.so", "bfahbaapi.so", c.bfahbaapi);
    SetHbaConf("other\t/usr/lib/libfakehba2.so\nfake\t/usr/lib/libfakehba.so\n");
    AdapterRecordList records;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(records.EnumerateAdapters(), 0);
    // Even the hanging case must return promptly, which the 1500 ms limit set in SetUp makes
    // possible.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // On failure nothing is appended, even though the healthy library listed an adapter.
    EXPECT_EQ(records.Count(), 0u);
    EXPECT_EQ(records.failedLibrary(), c.library);
  }
}

}  // namespace
