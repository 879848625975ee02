// Every member of CBaseCmp, the run itself among them (Run). Where the work
// is a concept of its own the member is a thin call into it: the command
// line (command_line.h), OS detection (os_detection.h), catalogue matching
// (catalogue_match.h), the report (report_writer.h), versions (versions.h),
// the flash lock and the signal shield (flash_lock.h, flash_signals.h).
#include "driver/base_component.h"

#include <ctime>

#include "discovery/bounded_text.h"
#include "driver/catalogue_match.h"
#include "driver/command_line.h"
#include "driver/flash_lock.h"
#include "driver/flash_signals.h"
#include "driver/os_detection.h"
#include "driver/report_writer.h"
#include "driver/text.h"
#include "driver/version.h"
#include "driver/versions.h"

namespace {

// An enumerated adapter as the run record tells it.
RunRecordAdapter RecordedAdapter(const AdapterRecord& record) {
  RunRecordAdapter adapter;
  adapter.key = Narrow(AdapterKey(record));
  adapter.model = FieldText(record.model);
  adapter.serialNumber = FieldText(record.serialNumber);
  adapter.nodeWwn = FieldText(record.nodeWwnText);
  const std::string ports = FieldText(record.portWwnList);  // separated by blanks
  for (size_t start = 0; start < ports.size();) {
    size_t blank = ports.find(' ', start);
    if (blank == std::string::npos) blank = ports.size();
    if (blank > start) adapter.portWwns.push_back(ports.substr(start, blank - start));
    start = blank + 1;
  }
  adapter.pciAddress = FieldText(record.pciAddress);
  return adapter;
}

}  // namespace

CBaseCmp::CBaseCmp() = default;

CBaseCmp::CBaseCmp(std::string logPath) : log(std::move(logPath)) {}

CBaseCmp::~CBaseCmp() = default;

bool CBaseCmp::Discover() {
  if (adapters.EnumerateAdapters() == 0) {
    log.Write("ERROR! : Adapter discovery failed: ").Write(adapters.failedLibrary()).Write("\n");
    return false;
  }
  enumerated = true;
  for (size_t i = 0; i < adapters.Count(); ++i) enumeratedAdapters.push_back(RecordedAdapter(adapters.At(i)));
  if (adapters.Count() == 0) {
    log.Write("WARNING! : No supported adapters found.\n");
    return false;
  }
  report.type = catalogue.devices.empty() ? std::wstring() : catalogue.devices.front().type;
  report.alt_name.clear();
  report.version.clear();
  report.takes_effect.clear();
  BuildDeviceList();
  return true;
}

std::wstring CBaseCmp::NormalizeVersion(std::wstring version) { return version; }

void CBaseCmp::BuildDeviceList() {}

int CBaseCmp::PrepareKit() { return 0; }

int CBaseCmp::Flash() { return 0; }

bool CBaseCmp::WriteDiscoveryXml() { return WriteDiscoveryReport(report, outputPath); }

int CBaseCmp::FindReferenceIndex(std::wstring key) { return FindCatalogueIndex(catalogue.devices, key); }

int CBaseCmp::ParseCommandLine(int argc, const char* const argv[]) {
  CommandLineOptions options{silent, force, selfDiscovery, outputPath};
  int result = ParseCommandLineOptions(argc, argv, &options, programName + " " + kFchbaVersion);
  silent = options.silent;
  if (silent) log.quiet = true;
  force = options.force;
  selfDiscovery = options.selfDiscovery;
  outputPath = options.outputPath;
  return result;
}

void CBaseCmp::PrintUsage() { PrintUsageText(); }

int CBaseCmp::Run() {
  const int result = RunSteps();
  // After the log's last line; a record that cannot be written is missing,
  // and nothing else changes.
  if (enumerated) AppendRunRecord(RunRecordPathFor(log.path), RunRecordLine(MakeRunRecord(result)));
  return result;
}

RunRecord CBaseCmp::MakeRunRecord(int exitCode) const {
  RunRecord record;
  record.endedAt = std::time(nullptr);
  record.executable = programName;
  record.version = kFchbaVersion;
  record.mode = selfDiscovery ? "discover" : force ? "forced update" : "update";
  record.adapters = enumeratedAdapters;
  for (const DiscoveredDevice& device : report.devices) {
    if (device.adapterIndex < 0 || static_cast<size_t>(device.adapterIndex) >= record.adapters.size()) continue;
    for (const FirmwareItem& item : device.fw_items) {
      record.adapters[static_cast<size_t>(device.adapterIndex)].items.push_back(
          {item.type, item.version, item.active_version, item.action});
    }
  }
  record.engine = engineRun;
  record.exitCode = exitCode;
  return record;
}

// The run: catalogue, operating system, discovery, then either the
// self-discovery report or the flash, with the progress lines of the log.
int CBaseCmp::RunSteps() {
  log.Write("---------------------------------------------------\n").Write("Loading references...");
  if (!catalogue.Load()) {
    log.Write("FAILED!\n");
    return kResultFailed;
  }
  log.Write("done.\n").Write("Performing discovery...\n");

  DetectOperatingSystem();  // informational only

  if (!Discover()) return kResultFailed;  // Discover has said why

  if (selfDiscovery) {
    log.Write("Generating self-discovery XML...");
    // An unsaved report is a failure: the update manager would otherwise
    // look for a file that is not there.
    if (!WriteDiscoveryXml()) {
      log.Write("FAILED!\n");
      return kResultFailed;
    }
    log.Write("done.\n");
    return kResultNothingDone;
  }

  if (SummarizeActions() != kSummaryUpgrade && !force) {
    log.Write("NOTICE : No operation was done.\n");
    return kResultNothingDone;
  }
  if (!HasDevices()) {
    log.Write("ERROR! : No supported hardware was found.\n");
    return kResultNothingDone;
  }

  // From here until its outcome is logged, nothing may cut the flash short
  // (the engine runs in a session of its own), and no other run may flash
  // the same adapters meanwhile.
  StopSignalShield shield;
  FlashLock lock;
  const std::string lockPath = FlashLockPathFor(log.path);
  switch (lock.Acquire(lockPath)) {
    case FlashLock::Outcome::kBusy: log.Write("ERROR! : Another flash is in progress.\n"); return kResultFailed;
    case FlashLock::Outcome::kUnavailable:
      // Without the lock, one flash at a time cannot be promised.
      log.Write("ERROR! : Unable to lock " + lockPath + ".\n");
      return kResultFailed;
    case FlashLock::Outcome::kHeld: break;
  }
  log.Write("Performing flash -- DO NOT INTERRUPT!\n");
  int result = Flash();
  log.Write("Flash complete [").Write(result).Write("]\n");
  return result;
}

int CBaseCmp::DetectOperatingSystem() {
  ClassifyOperatingSystem(&report.osTag);
  return 0;
}

int CBaseCmp::CompareVersions(std::wstring first, std::wstring second) { return CompareVersionTexts(first, second); }

std::wstring CBaseCmp::UpperCaseCopy(const std::wstring& text) { return UpperCase(text); }

int CBaseCmp::SummarizeActions() const {
  int seen = kSummaryNone;
  for (const DiscoveredDevice& device : report.devices) {
    for (const FirmwareItem& item : device.fw_items) {
      if (item.action == L"downgrade") {
        seen |= kSummaryDowngrade;
      } else if (item.action == L"rewrite") {
        seen |= kSummaryRewrite;
      } else if (item.action == L"upgrade") {
        seen |= kSummaryUpgrade;
      }
    }
  }
  if (seen & kSummaryUpgrade) return kSummaryUpgrade;
  if (seen & kSummaryDowngrade) return kSummaryDowngrade;
  if (seen & kSummaryRewrite) return kSummaryRewrite;
  return kSummaryNone;
}

bool CBaseCmp::HasDevices() const { return !report.devices.empty(); }

std::wstring CBaseCmp::MakeAdapterKey(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= adapters.Count()) return std::wstring();
  return AdapterKey(adapters.At(static_cast<size_t>(index)));
}
