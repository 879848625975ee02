#include "vendors/brocade_component.h"

#include <memory>

#include "driver/flash_engine.h"
#include "driver/flash_progress.h"
#include "regex/matcher.h"
#include "regex/pattern.h"
#include "vendors/boot_rom_device.h"

namespace BrocadeComp {

namespace {

// The greedy lead gives back one character at a time from the end, so the
// group is the quad that starts furthest to the right.
const wchar_t kVersionPattern[] = L".*(\\d+\\.\\d+\\.\\d+\\.\\d+).*";

}  // namespace

CComponent::CComponent() = default;

CComponent::CComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

CComponent::~CComponent() = default;

std::wstring CComponent::NormalizeVersion(std::wstring version) {
  std::unique_ptr<fchba::UPattern> pattern = fchba::UPattern::compile(kVersionPattern, fchba::DotAll);
  if (pattern == nullptr) return version;
  std::unique_ptr<fchba::UMatcher> matcher = pattern->newMatcher(version);
  return matcher->wholeMatch() ? matcher->groupText(1) : version;
}

void CComponent::BuildDeviceList() { AppendBootRomDevices(*this, DeviceIdSource::kAdapterKey); }

int CComponent::Flash() {
  std::string command = "./bcu boot --update ";
  command += "bfa_boot_fw";
  command += " -a";
  if (force) command += " force";
  const int exitCode =
      RunFlashEngine(log, command, "bcu", ExpectedFlashSeconds(report, force), LoggedCommand::kBare, &engineRun);
  return exitCode == 0 ? kResultFlashed : kResultFailed;
}

}  // namespace BrocadeComp
