// The base of every vendor component: it owns everything a run works on and
// runs the sequence (catalogue, discovery, then the report or the flash).
// Vendor components plug in through the virtual operations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "discovery/adapter_record.h"
#include "driver/component_log.h"
#include "driver/discovery_report.h"
#include "driver/reference_catalogue.h"
#include "driver/run_record.h"

// What a run ends with, as the process exit code. Other values pass
// through from a flash engine.
enum ResultCode : int {
  kResultFlashed = 1,
  kResultNothingDone = 3,
  kResultFailed = 7,
};

// Bits and values of the action summary.
enum ActionSummary : int {
  kSummaryNone = 0,
  kSummaryUpgrade = 1,
  kSummaryRewrite = 2,
  kSummaryDowngrade = 4,
};

class CBaseCmp {
 public:
  // The log is prepared at /var/zrk/Component.log.
  CBaseCmp();
  CBaseCmp(const CBaseCmp&) = delete;
  CBaseCmp& operator=(const CBaseCmp&) = delete;

  // Virtual operations, in slot order.
  virtual ~CBaseCmp();
  // Enumerates the adapters and has BuildDeviceList match them; false (no
  // adapter) ends the run with 7.
  virtual bool Discover();
  // Brings an adapter's version text into the catalogue's form.
  virtual std::wstring NormalizeVersion(std::wstring version);
  // Appends a DiscoveredDevice per adapter that the catalogue supports.
  virtual void BuildDeviceList();
  // Prepares a vendor's flash kit; the run never calls it.
  virtual int PrepareKit();
  // Runs the vendor's flash engine; the result becomes the exit code.
  virtual int Flash();
  // Saves the report to outputPath; false when it could not be saved.
  virtual bool WriteDiscoveryXml();
  // Index of the first catalogue device whose device_id equals the key,
  // ignoring letter case; -1 when none does.
  virtual int FindReferenceIndex(std::wstring key);

  // Fills the settings from the command line: 1 to run, 2 when help or the
  // version was printed, 0 when the line is unusable (the usage has been
  // printed).
  int ParseCommandLine(int argc, const char* const argv[]);
  static void PrintUsage();

  // The run sequence; returns the exit code. A run that finished
  // enumerating adapters then appends its run record (run_record.h) beside
  // the log; the record never changes the exit code or anything printed.
  int Run();

  // Classifies the distribution into report.osTag; always 0.
  int DetectOperatingSystem();
  // 1 when first is newer, -1 when older, 0 when equal, any other value for
  // a textual difference.
  int CompareVersions(std::wstring first, std::wstring second);
  static std::wstring UpperCaseCopy(const std::wstring& text);

  // kSummaryUpgrade if any firmware item asks for "upgrade", otherwise
  // kSummaryDowngrade, kSummaryRewrite or kSummaryNone.
  int SummarizeActions() const;
  bool HasDevices() const;

  // The adapter's PCI and subsystem identifiers as the catalogue lists
  // them: vvvv.dddd.ssss.ssss, shorter when a part is "N/A"; empty for an
  // index outside the list.
  std::wstring MakeAdapterKey(int index) const;

  ComponentLog log;
  bool silent = false;
  bool selfDiscovery = false;
  bool force = false;
  AdapterRecordList adapters;
  ReferenceCatalogue catalogue;
  DiscoveryReport report;
  std::string outputPath;
  // The executable's name, as --version prints it before the version.
  std::string programName = "fchba";

  // What the run record tells, gathered as the run goes: whether adapter
  // enumeration finished (only such a run is recorded), every enumerated
  // adapter in order (a device's adapterIndex points here), and the flash
  // engine's command and exit code once it has run.
  bool enumerated = false;
  std::vector<RunRecordAdapter> enumeratedAdapters;
  std::optional<EngineRun> engineRun;

 protected:
  // A component whose log is at another path (tests).
  explicit CBaseCmp(std::string logPath);

 private:
  // The run's steps, without the record.
  int RunSteps();
  // The record of this run, which ended with exitCode.
  RunRecord MakeRunRecord(int exitCode) const;
};
