// The distribution tag from the release file (see os_detection.h).
#include "driver/os_detection.h"

#include "driver/command.h"
#include "platform/platform.h"
#include "regex/pattern.h"

namespace {

// One pattern tried against the release file's text, and the tag it yields.
struct ReleaseRule {
  const char* pattern;
  const wchar_t* tag;
};

constexpr ReleaseRule kRedHatRules[] = {
    {"Red Hat Enterprise Linux.*release 4.*", L"rhel4"},
    {"Red Hat Enterprise Linux.*release 5.*", L"rhel5"},
    {"Red Hat Enterprise Linux.*release 6.*", L"rhel6"},
};

constexpr ReleaseRule kSuseRules[] = {
    {"SUSE Linux Enterprise Server 10.*", L"sles10"},
    {"SUSE Linux Enterprise Server 11.*", L"sles11"},
};

// Rules are tried in table order; the first match sets the tag and stops the search, and with no
// match the tag is left as it was.
template <size_t N>
void Classify(const char* release_file, const ReleaseRule (&rules)[N], std::wstring* tag) {
  std::string text = RunAndCapture(std::string("cat ") + release_file);
  for (const ReleaseRule& rule : rules) {
    if (fchba::Pattern::matchText(rule.pattern, text, fchba::DotAll | fchba::MultiLine)) {
      *tag = rule.tag;
      return;
    }
  }
}

}  // namespace

void ClassifyOperatingSystem(std::wstring* osTag) {
  fchba::Platform& platform = fchba::CurrentPlatform();
  // The Red Hat file wins when both exist; the SuSE file is read only when it is absent, and with
  // neither present no command runs and the tag is untouched.
  if (platform.PathExists("/etc/redhat-release")) {
    Classify("/etc/redhat-release", kRedHatRules, osTag);
  } else if (platform.PathExists("/etc/SuSE-release")) {
    Classify("/etc/SuSE-release", kSuseRules, osTag);
  }
}
