#include "vendors/emulex_component.h"

#include <sys/wait.h>

#include <cctype>
#include <memory>

#include "driver/command.h"
#include "driver/flash_engine.h"
#include "driver/flash_progress.h"
#include "driver/text.h"
#include "driver/versions.h"
#include "platform/platform.h"
#include "regex/matcher.h"
#include "regex/pattern.h"

namespace EmulexComp {
namespace {

constexpr char kArchivePrefix[] = "elxflashStandalone";
constexpr char kArchiveSuffix[] = ".zip";
constexpr char kKitFolderPrefix[] = "fchba-kit-";
constexpr char kScriptInKit[] = "/lx/elxflash.sh";

// Query line groups, counted from 0 (group 1 of the pattern is index 0).
enum QueryGroup : size_t {
  kAdapterName,
  kDeviceId,
  kVendorId,
  kSubsystemId,
  kSubsystemVendorId,
  kFirmware,
  kBootCode,
  kQueryGroupCount,
};

// The kit reports versions behind a two-character prefix. A value of one
// character has no version after it.
std::wstring VersionAfterPrefix(const std::string& value) {
  return value.size() > 2 ? WidenMultibyte(value.substr(2)) : std::wstring();
}

bool IsKitArchive(const std::string& name) {
  const std::string prefix = kArchivePrefix, suffix = kArchiveSuffix;
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A shell's status for a command it could not run: not executable (126)
// or not found (127).
bool CouldNotStart(int waitStatus) {
  return waitStatus == -1 ||
         (WIFEXITED(waitStatus) && (WEXITSTATUS(waitStatus) == 126 || WEXITSTATUS(waitStatus) == 127));
}

}  // namespace

CComponent::CComponent() = default;

CComponent::CComponent(std::string logPath) : CBaseCmp(std::move(logPath)) {}

CComponent::~CComponent() {
  if (!kitFolder_.empty()) fchba::CurrentPlatform().RemoveTree(kitFolder_);
}

// The kit is unpacked into a folder of this run's own, never over what an
// earlier or a concurrent run unpacked, and only the kit found there runs.
bool CComponent::UnpackKit() {
  fchba::Platform& platform = fchba::CurrentPlatform();
  std::vector<std::string> archives;
  for (const std::string& name : platform.ListFolder(".")) {
    if (IsKitArchive(name)) archives.push_back(name);
  }
  if (archives.size() != 1) return false;
  kitFolder_ = platform.MakePrivateFolder(kKitFolderPrefix);
  if (kitFolder_.empty()) return false;
  int status = -1;
  // unzip's messages, its errors among them, are kept for the log (the
  // console is the operator's, and they mean nothing there). Exit code 1
  // is unzip's "done, with warnings".
  if (!platform.CaptureShell("unzip -qq -o " + ShellQuoted(archives[0]) + " -d " + ShellQuoted(kitFolder_) + " 2>&1",
                             &unzipMessages_, kCaptureLimit, &status) ||
      !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    return false;
  }
  std::vector<std::string> kits;
  for (const std::string& name : platform.ListFolder(kitFolder_)) {
    const std::string folder = kitFolder_ + "/" + name;
    if (platform.IsDirectory(folder) && platform.IsRegularFile(folder + kScriptInKit)) kits.push_back(folder);
  }
  if (kits.size() != 1) return false;
  script_ = "./" + kits[0] + kScriptInKit;
  platform.RunShell("chmod 755 " + ShellQuoted(script_));
  return true;
}

bool CComponent::QueryKit() {
  int status = -1;
  return fchba::CurrentPlatform().CaptureShell(ShellQuoted(script_) + " /q", &queryOutput_, kQueryOutputLimit,
                                               &status) &&
         !CouldNotStart(status);
}

int CComponent::PrepareKit() {
  log.Write("Preparing the Emulex Kit...");
  const bool prepared = UnpackKit() && QueryKit();
  log.Write(prepared ? "done\n" : "FAILED!\n");
  // After the progress line, which stays whole.
  if (!unzipMessages_.empty()) {
    if (unzipMessages_.back() != '\n') unzipMessages_ += '\n';
    log.WriteToFileOnly(unzipMessages_);
  }
  return prepared ? 0 : 1;
}

bool CComponent::Discover() {
  if (PrepareKit() != 0) return false;
  enumerated = true;  // every adapter line of the query is an enumerated adapter
  const std::string& output = queryOutput_;

  // One compiled pattern serves every line.
  std::unique_ptr<fchba::Pattern> pattern = fchba::Pattern::compile(kQueryLinePattern, fchba::Pattern::DotAll);
  if (!pattern) return true;
  std::unique_ptr<fchba::Matcher> matcher = pattern->newMatcher(std::string());

  // Lines end at "\n"; a last line without one counts, a final "\n" does
  // not start another.
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    matcher->setInput(output.substr(start, end - start));
    if (matcher->wholeMatch()) AddDevice(matcher->groupTexts(false));
    start = end + 1;
  }
  return true;
}

std::string CComponent::PadToFour(const std::string& text) {
  return text.size() >= 4 ? text : std::string(4 - text.size(), '0') + text;
}

void CComponent::AddDevice(const std::vector<std::string>& groups) {
  if (groups.size() < kQueryGroupCount) return;
  // Vendor, device, subsystem vendor, subsystem: the catalogue's order,
  // although the line names the device before the vendor.
  const std::string key = PadToFour(groups[kVendorId]) + "." + PadToFour(groups[kDeviceId]) + "." +
                          PadToFour(groups[kSubsystemVendorId]) + "." + PadToFour(groups[kSubsystemId]);
  RunRecordAdapter recorded;
  recorded.key = key;
  for (char& ch : recorded.key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  recorded.model = groups[kAdapterName];
  enumeratedAdapters.push_back(std::move(recorded));
  const std::wstring wideKey = WidenMultibyte(key);
  const int index = FindReferenceIndex(wideKey);
  if (index < 0 || static_cast<size_t>(index) >= catalogue.devices.size()) return;
  const ReferenceDevice& reference = catalogue.devices[static_cast<size_t>(index)];

  DiscoveredDevice device;
  device.device_id = wideKey;
  device.product_id = reference.model;
  device.adapterIndex = static_cast<int>(enumeratedAdapters.size() - 1);

  FirmwareItem firmware;
  firmware.type = L"Firmware";
  firmware.version = reference.firmware;
  firmware.active_version = VersionAfterPrefix(groups[kFirmware]);
  firmware.action = ActionForComparison(CompareVersions(firmware.version, firmware.active_version));
  firmware.duration = reference.duration;
  firmware.shared = L"no";
  device.fw_items.push_back(firmware);

  FirmwareItem boot;
  boot.type = L"Boot BIOS ROM";
  boot.version = reference.bios;
  // The kit's boot code figure is not used for adapters named "OCe".
  if (groups[kAdapterName].find("OCe") == std::string::npos) {
    boot.active_version = VersionAfterPrefix(groups[kBootCode]);
  }
  boot.action = ActionForComparison(CompareVersions(boot.version, boot.active_version));
  boot.duration = reference.duration;
  device.fw_items.push_back(boot);

  report.devices.push_back(std::move(device));
}

std::wstring CComponent::NormalizeVersion(std::wstring version) {
  size_t blank = version.find(L' ');
  if (blank != std::wstring::npos) version.erase(blank);
  return version;
}

int ResultForEngineExitCode(int exitCode) {
  if (exitCode == 0) return kResultFlashed;
  if (exitCode == 1) return kResultNothingDone;
  if (exitCode >= 2 && exitCode <= 6) return kResultFailed;
  return exitCode;
}

int CComponent::Flash() {
  std::string command = ShellQuoted(script_) + " ";
  command += force ? " /f" : " /update";
  // No chmod (no engine file): PrepareKit has made the script executable.
  return ResultForEngineExitCode(RunFlashEngine(log, command, "", ExpectedFlashSeconds(report, force),
                                                LoggedCommand::kWithRedirections, &engineRun));
}

}  // namespace EmulexComp
