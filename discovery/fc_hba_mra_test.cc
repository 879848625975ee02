/*
 * Tests FcHbaMRA's loading and its walk over adapters in the layer's list order.
 */
#include "discovery/fc_hba_mra.h"

#include "tests/support/fake_library_fixture.h"

namespace {

class FcHbaMRATest : public FakeLibraryFixture {};

// With no hba.conf set up, loading the layer fails.
TEST_F(FcHbaMRATest, WithoutConfigurationThereIsNoAdapter) {
  FcHbaMRA mra;
  EXPECT_FALSE(mra.initialised());
  EXPECT_EQ(mra.adapterCount(), 0u);
  // The 7 shows whether status is written.
  AdapterStatus status = 7;
  EXPECT_EQ(mra.GetFirstAdapter(status), nullptr);
  EXPECT_EQ(status, kAdapterComplete);
}

TEST_F(FcHbaMRATest, HandsOutTheAdaptersInListOrderWithTheirStatus) {
  InstallLibrary("/usr/lib/libfakehba.so", "libfakehba.so",
                 "adapter a\nadapter b\nfail GetAdapterAttributes\nadapter c\n");
  SetHbaConf("fake\t/usr/lib/libfakehba.so\n");
  FcHbaMRA mra;
  EXPECT_TRUE(mra.initialised());
  ASSERT_EQ(mra.adapterCount(), 3u);
  AdapterStatus status = 7;
  auto first = mra.GetFirstAdapter(status);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "a");
  EXPECT_EQ(status, kAdapterComplete);
  auto second = mra.GetNextAdapter(*first, status);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->index(), 1u);
  EXPECT_EQ(second->name(), "b");
  // b's attribute failure makes its Refresh return 1.
  EXPECT_EQ(status, kAdapterIncomplete);
  auto third = mra.GetNextAdapter(*second, status);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->name(), "c");
  status = 7;
  EXPECT_EQ(mra.GetNextAdapter(*third, status), nullptr);
  EXPECT_EQ(status, 7);  // left as it was
}

}  // namespace
