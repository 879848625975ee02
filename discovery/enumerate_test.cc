#include <gtest/gtest.h>

#include "discovery/adapter_record.h"
#include "tests/support/fake_library_fixture.h"

namespace {

class EnumerateTest : public FakeLibraryFixture {};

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
  EXPECT_EQ(records.EnumerateAdapters(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "MRA get returned failed status!\nMRA get returned failed status!\n");
  ASSERT_EQ(records.Count(), 3u);

  const AdapterRecord& good = records.At(0);
  EXPECT_STREQ(good.nodeWwnText, "20:00:00:E0:8B:01:02:03");
  EXPECT_STREQ(good.portWwnText, "21:01:00:E0:8B:01:02:03");  // the first port could not be read
  EXPECT_STREQ(good.subsystemIdText, "10770138");
  EXPECT_STREQ(good.pciIdText, "N/A");  // no sysfs here
  EXPECT_STREQ(good.model, "QX2000  ");

  const AdapterRecord& broken = records.At(1);
  EXPECT_STREQ(broken.nodeWwnText, "00:00:00:00:00:00:00:00");
  EXPECT_STREQ(broken.portWwnText, "");
  EXPECT_STREQ(broken.subsystemIdText, "00000000");
  for (const char* text : {broken.driverVersion, broken.firmwareVersion, broken.optionRomVersion, broken.model,
                           broken.hardwareVersion}) {
    EXPECT_STREQ(text, "Undefined");
  }
  EXPECT_STREQ(records.At(2).portWwnText, "");  // an adapter without ports

  // The adapters are released, and with them the layer.
  EXPECT_EQ(platform_.open_library_count(), 0);
  EXPECT_EQ(HbaLibraryRow(0).state, 2);
}

TEST_F(EnumerateTest, NoConfigurationMeansNoRecordsAndEnumerationAppends) {
  AdapterRecordList records;
  records.Append(std::make_unique<AdapterRecord>());
  EXPECT_EQ(records.EnumerateAdapters(), 1);
  EXPECT_EQ(records.Count(), 1u);

  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter a\nadapter b\n");
  SetHbaConf("fake\t/usr/lib/libfakehba.so\n");
  EXPECT_EQ(records.EnumerateAdapters(), 1);
  EXPECT_EQ(records.Count(), 3u);
}

TEST_F(EnumerateTest, LongTextsAreCutToTheRecordFields) {
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so", "adapter a\nattributes-unterminated\n");
  SetHbaConf("fake\t/usr/lib/libfakehba.so\n");
  AdapterRecordList records;
  records.EnumerateAdapters();
  ASSERT_EQ(records.Count(), 1u);
  // 256 bytes of model text fit a 256-byte field only when cut by one.
  EXPECT_EQ(std::string(records.At(0).model).size(), 255u);
  EXPECT_EQ(std::string(records.At(0).driverVersion).size(), 256u);
}

}  // namespace
