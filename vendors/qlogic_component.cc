/*
 * Adapts the base component to QLogic adapters: reported versions are trimmed before comparison,
 * catalogue lookup falls back from an exact device_id match to one containing the key, boot ROM
 * devices take their ids from the catalogue, and flashing runs the vendor engine and maps its exit
 * code to a component result.
 */
#include "vendors/qlogic_component.h"

#include "driver/catalogue_match.h"
#include "driver/flash_engine.h"
#include "driver/flash_progress.h"
#include "vendors/boot_rom_device.h"

namespace QLogicComp {

CComponent::CComponent() = default;

CComponent::CComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

CComponent::~CComponent() = default;

std::wstring CComponent::NormalizeVersion(std::wstring version) {
  // The cut runs before the "v." search, so a "v." after the first blank is already gone: "2.02
  // v.1" gives "2.02".
  size_t blank = version.find(L' ');
  if (blank != std::wstring::npos) version.erase(blank);
  size_t prefix = version.find(L"v.");
  if (prefix != std::wstring::npos) version.erase(prefix, 2);
  return version;
}

int CComponent::FindReferenceIndex(std::wstring key) {
  int exact = FindCatalogueIndex(catalogue.devices, key);
  return exact >= 0 ? exact : FindCatalogueIndexContaining(catalogue.devices, key);
}

void CComponent::BuildDeviceList() { AppendBootRomDevices(*this, DeviceIdSource::kCatalogue); }

int CComponent::Flash() {
  std::string command = "./orvaqlafwupdate";
  if (silent) command += " /s";
  if (force) command += " /f";
  return ResultForEngineExitCode(RunFlashEngine(log, command, "orvaqlafwupdate", ExpectedFlashSeconds(report, force),
                                                LoggedCommand::kBare, &engineRun));
}

int ResultForEngineExitCode(int exitCode) {
  switch (exitCode) {
    case 0: return kResultFlashed;
    case 1: return kResultNothingDone;
    case 14:
    case 16:
    case 17: return kResultFailed;
    // Codes 11 to 13, 15 and 18 upward are returned unchanged, e.g. 137 for an engine killed by
    // signal 9.
    default: return exitCode >= 2 && exitCode <= 10 ? kResultFailed : exitCode;
  }
}

}  // namespace QLogicComp
