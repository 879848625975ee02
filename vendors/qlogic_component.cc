#include "vendors/qlogic_component.h"

#include "vendors/boot_rom_device.h"
#include "vendors/engine_run.h"

namespace QLogicComp {

CComponent::CComponent() = default;

CComponent::CComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

CComponent::~CComponent() = default;

std::wstring CComponent::NormalizeVersion(std::wstring version) {
  size_t blank = version.find(L' ');
  if (blank != std::wstring::npos) version.erase(blank);
  size_t prefix = version.find(L"v.");
  if (prefix != std::wstring::npos) version.erase(prefix, 2);
  return version;
}

int CComponent::FindReferenceIndex(std::wstring key) {
  int exact = CBaseCmp::FindReferenceIndex(key);
  if (exact >= 0) return exact;
  // Every text contains the empty one: an adapter with no identity at all
  // must not be taken for the first catalogue device.
  if (key.empty()) return -1;
  std::wstring upperKey = UpperCaseCopy(key);
  for (size_t i = 0; i < catalogue.devices.size(); ++i) {
    if (UpperCaseCopy(catalogue.devices[i].device_id).find(upperKey) != std::wstring::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void CComponent::BuildDeviceList() { AppendBootRomDevices(*this, DeviceIdSource::kCatalogue); }

int CComponent::Flash() {
  std::string command = "./orvaqlafwupdate";
  if (silent) command += " /s";
  if (force) command += " /f";
  return ResultForEngineExitCode(RunFlashEngine(log, "orvaqlafwupdate", command));
}

int ResultForEngineExitCode(int exitCode) {
  switch (exitCode) {
    case 0:
      return kResultFlashed;
    case 1:
      return kResultNothingDone;
    case 14:
    case 16:
    case 17:
      return kResultFailed;
    default:
      return exitCode >= 2 && exitCode <= 10 ? kResultFailed : exitCode;
  }
}

}  // namespace QLogicComp
