// Every member of CBaseCmp. Where the work is a concept of its own the
// member is a thin call into it: the command line (command_line.h), the run
// sequence (run_sequence.h), OS detection (os_detection.h), catalogue
// matching (catalogue_match.h), the report (report_writer.h) and versions
// (versions.h).
#include "driver/base_component.h"

#include "driver/catalogue_match.h"
#include "driver/command_line.h"
#include "driver/os_detection.h"
#include "driver/report_writer.h"
#include "driver/run_sequence.h"
#include "driver/text.h"
#include "driver/versions.h"

CBaseCmp::CBaseCmp() = default;

CBaseCmp::CBaseCmp(std::string logPath) : log(std::move(logPath)) {}

CBaseCmp::~CBaseCmp() = default;

bool CBaseCmp::Discover() {
  if (adapters.EnumerateAdapters() == 0) {
    log.Write("ERROR! : Adapter discovery failed: ").Write(adapters.failedLibrary()).Write("\n");
    return false;
  }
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
  int result = ParseCommandLineOptions(argc, argv, &options);
  silent = options.silent;
  if (silent) log.quiet = true;
  force = options.force;
  selfDiscovery = options.selfDiscovery;
  outputPath = options.outputPath;
  return result;
}

void CBaseCmp::PrintUsage() { PrintUsageText(); }

int CBaseCmp::Run() { return RunSequence(*this); }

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
