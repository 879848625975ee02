/*
 * Runs DetectOperatingSystem against a fake platform that reports which release files exist and
 * what "cat" prints for them, checking the resulting tag and which commands were run.
 */
#include <gtest/gtest.h>

#include "driver/base_component.h"
#include "tests/support/fake_platform.h"

namespace {

// Nothing is added: this is enough to call DetectOperatingSystem and read report.osTag.
class BareComponent : public CBaseCmp {};

struct ReleaseCase {
  const char* redhat;  // nullptr: no /etc/redhat-release
  const char* suse;    // nullptr: no /etc/SuSE-release
  const wchar_t* tag;
};

// Only the listed releases match: a later Red Hat release, another distribution, leading spaces or
// lower case give no tag, while a multi-line SuSE file still matches on its first line.
const ReleaseCase kReleaseCases[] = {
    {"Red Hat Enterprise Linux Server release 5.4 (Tikanga)\n", nullptr, L"rhel5"},
    {"Red Hat Enterprise Linux AS release 4 (Nahant Update 8)\n", nullptr, L"rhel4"},
    {"Red Hat Enterprise Linux Server release 6.2 (Santiago)\n", nullptr, L"rhel6"},
    {"Red Hat Enterprise Linux ES release 4 (Nahant)\nKernel \\r\n", nullptr, L"rhel4"},
    {"Red Hat Enterprise Linux Server release 7.0 (Maipo)\n", nullptr, L""},
    {"CentOS release 5.8 (Final)\n", nullptr, L""},
    {"  Red Hat Enterprise Linux Server release 5.4\n", nullptr, L""},
    {"red hat enterprise linux server release 5.4\n", nullptr, L""},
    {nullptr, "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 1\n", L"sles11"},
    {nullptr, "SUSE Linux Enterprise Server 10 (x86_64)\nVERSION = 10\n", L"sles10"},
    {nullptr, " SUSE Linux Enterprise Server 11 (x86_64)\n", L""},
    {nullptr, "openSUSE 11.4 (x86_64)\n", L""},
    // Both present: only the Red Hat file is read.
    {"CentOS release 6.0 (Final)\n", "SUSE Linux Enterprise Server 11 (x86_64)\n", L""},
    {"Red Hat Enterprise Linux Server release 6.0\n", "SUSE Linux Enterprise Server 10\n", L"rhel6"},
    {nullptr, nullptr, L""},
};

// Each case installs a fresh fake platform, so paths and captured commands never carry over
// between cases.
TEST(DetectOperatingSystem, ClassifiesReleaseTexts) {
  for (const ReleaseCase& c : kReleaseCases) {
    SCOPED_TRACE(testing::Message() << (c.redhat ? c.redhat : "-") << " / " << (c.suse ? c.suse : "-"));
    fchba::testing::FakePlatform platform;
    if (c.redhat) {
      platform.AddPath("/etc/redhat-release");
      platform.SetCaptureOutput("cat /etc/redhat-release", c.redhat);
    }
    if (c.suse) {
      platform.AddPath("/etc/SuSE-release");
      platform.SetCaptureOutput("cat /etc/SuSE-release", c.suse);
    }
    fchba::ScopedPlatform installed(platform);
    BareComponent component;
    EXPECT_EQ(component.DetectOperatingSystem(), 0);
    EXPECT_EQ(component.report.osTag, c.tag);
    // With the Red Hat file present, exactly its one cat runs even when a SuSE file exists too;
    // with neither file, nothing runs.
    if (c.redhat) {
      EXPECT_EQ(platform.captured_commands(), std::vector<std::string>{"cat /etc/redhat-release"});
    } else if (!c.suse) {
      EXPECT_TRUE(platform.captured_commands().empty());
    }
  }
}

TEST(DetectOperatingSystem, ACommandThatCannotStartLeavesTheTagAlone) {
  fchba::testing::FakePlatform platform;
  platform.AddPath("/etc/redhat-release");
  // The capture is made to fail, as if the command could not start.
  platform.SetCaptureFails("cat /etc/redhat-release");
  fchba::ScopedPlatform installed(platform);
  BareComponent component;
  // A tag set beforehand shows that the failure leaves it untouched rather than clearing it.
  component.report.osTag = L"before";
  component.DetectOperatingSystem();
  EXPECT_EQ(component.report.osTag, L"before");
}

}  // namespace
