// A fake vendor HBA library: the HBA_RegisterLibrary entry of the HBA API
// and the seven ZRKFC_ extension functions, serving the adapters that a
// small configuration file describes. See README.md for the format.
//
// The configuration is read again at every call, so a test may change it
// between calls and no state survives an unload.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/hba_types.h"

// Gives the entry points C linkage and default visibility, so dlsym can find them under their
// plain names even when the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One "port" line: the port WWN from the first word and, when a second word is given, the fabric
// name; a WWN that does not parse stays all zero.
struct FakePort {
  HBA_WWN wwn = {};
  HBA_WWN fabric = {};
};

// Everything one "adapter" block sets; each adapter-specific line applies to the most recent
// "adapter" line above it.
struct FakeAdapter {
  std::string name;
  HBA_WWN nodeWwn = {};
  bool hasExtendedNodeWwn = false;
  HBA_WWN extendedNodeWwn = {};              // what the extended record reports, when it differs
  std::map<std::string, std::string> texts;  // attribute texts by key
  HBA_UINT32 vendorSpecificId = 0;
  long numberOfPorts = -1;  // -1: as many as port lines
  std::vector<FakePort> ports;
  HBA_UINT32 subsystem = 0;
  unsigned domain = 0, bus = 0, function = 0;
  // Defaults to the adapter's 1-based position in the file, so a default handle is never 0; a
  // "handle" line may override it, even with a duplicate, and AdapterByHandle then returns the
  // first match.
  HBA_HANDLE handle = 0;
  std::map<std::string, long> failures;                 // entry point -> status
  std::set<std::pair<std::string, long>> portFailures;  // entry point, port index
  // Makes WriteName fill all 256 bytes of the name buffer with no terminator.
  bool nameUnterminated = false;
  // Makes FillText leave every text field of the attributes without a terminator.
  bool attributesUnterminated = false;
  // At most the first 15 values are used as port counters; GetPortStatistics fills any missing
  // ones itself.
  std::vector<HBA_INT64> statistics;
};

// Library-wide keys take effect wherever they appear; only "fail" depends on its place, going to
// the library before the first "adapter" line and to the current adapter after it.
struct FakeConfig {
  HBA_UINT32 version = 1;
  std::optional<long> count;  // unset: the number of adapters
  // Kept apart from `count`, so the HBA API and the ZRKFC_ extension can report different adapter
  // counts.
  std::optional<long> zrkfcCount;
  // Entry point -> status for every adapter; an adapter's own entry for the same point wins.
  std::map<std::string, long> failures;
  // Handler names whose slots HBA_RegisterLibrary leaves null.
  std::set<std::string> omitted;
  // Path of the trace file; empty means no tracing.
  std::string trace;
  bool cache = false;
  // Entry point -> what it does instead of its work: "crash", "abort",
  // "exit" (with `exitCodes`) or "hang".
  std::map<std::string, std::string> misbehaviours;
  std::map<std::string, int> exitCodes;
  // Helpers the constructor leaves behind (a vendor's daemon or watcher):
  // each writes its PID to the file, one line, and sleeps; a detached one
  // first starts a session of its own.
  std::string helperPidFile;
  bool helperDetached = false;
  std::vector<FakeAdapter> adapters;
};

// Asks dladdr which loaded object holds this very function and keeps its base name, so copies of
// the library under different file names read different configurations and label their trace lines
// apart; "unknown" when dladdr cannot tell.
std::string LibraryFileName() {
  Dl_info info = {};
  if (dladdr(reinterpret_cast<void*>(&LibraryFileName), &info) == 0 || info.dli_fname == nullptr) return "unknown";
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash != nullptr ? slash + 1 : info.dli_fname;
}

// Needs all eight colon-separated hex bytes; with fewer, `wwn` is left untouched and false is
// returned. Each byte keeps only its low 8 bits, so "1ff" becomes 0xff.
bool ParseWwn(const std::string& text, HBA_WWN* wwn) {
  unsigned bytes[8];
  if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                  &bytes[5], &bytes[6], &bytes[7]) != 8) {
    return false;
  }
  for (int i = 0; i < 8; ++i) wwn->wwn[i] = static_cast<HBA_UINT8>(bytes[i]);
  return true;
}

// Base 0 reads "0x10" as 16, "010" as 8 and "16" as 16. Only empty text gives the fallback; text
// that is not a number gives 0.
long Number(const std::string& text, long fallback) {
  if (text.empty()) return fallback;
  return std::strtol(text.c_str(), nullptr, 0);
}

// Reads <FCHBA_FAKE_HBA_DIR or /etc/fchba-fake>/<library base name>.conf, e.g. libfake.so.conf for
// libfake.so. A missing file gives the defaults: version 1 and no adapters.
FakeConfig ParseConfigFile() {
  FakeConfig config;
  const char* directory = std::getenv("FCHBA_FAKE_HBA_DIR");
  std::string path =
      std::string(directory != nullptr ? directory : "/etc/fchba-fake") + "/" + LibraryFileName() + ".conf";
  std::ifstream file(path);
  std::string line;
  // Points into config.adapters; it is set again right after every emplace_back, which may move
  // the vector's elements.
  FakeAdapter* adapter = nullptr;
  while (std::getline(file, line)) {
    size_t start = line.find_first_not_of(" \t");
    // Skips blank lines and lines whose first non-blank character is '#'.
    if (start == std::string::npos || line[start] == '#') continue;
    size_t keyEnd = line.find_first_of(" \t", start);
    std::string key = line.substr(start, keyEnd == std::string::npos ? std::string::npos : keyEnd - start);
    // The rest of the line, verbatim after one separator (texts keep their
    // trailing spaces).
    std::string rest = keyEnd == std::string::npos ? "" : line.substr(keyEnd + 1);
    // Up to three words of the rest; missing ones stay empty, which Number turns into its
    // fallback.
    std::istringstream words(rest);
    std::string a, b, c;
    words >> a >> b >> c;
    if (key == "version") config.version = static_cast<HBA_UINT32>(Number(a, 1));
    else if (key == "count") config.count = Number(a, 0);
    else if (key == "zrkfc-count") config.zrkfcCount = Number(a, 0);
    else if (key == "omit") config.omitted.insert(a);
    else if (key == "trace") config.trace = a;
    else if (key == "cache") config.cache = true;
    else if (key == "helper" || key == "detached-helper") {
      // A later helper line replaces an earlier one, so at most one helper is left behind per
      // load.
      config.helperPidFile = a;
      config.helperDetached = key == "detached-helper";
    } else if (key == "crash" || key == "abort" || key == "hang") config.misbehaviours[a] = key;
    else if (key == "exit") {
      config.misbehaviours[a] = key;
      // The exit code comes from the second word, 0 when it is missing; `exitCodes` always gets an
      // entry alongside `misbehaviours`.
      config.exitCodes[a] = static_cast<int>(Number(b, 0));
    } else if (key == "adapter") {
      config.adapters.emplace_back();
      adapter = &config.adapters.back();
      // The whole rest of the line, spaces included, so names with spaces match OpenAdapter
      // exactly.
      adapter->name = rest;
      // For example, the third adapter line gives handle 3.
      adapter->handle = static_cast<HBA_HANDLE>(config.adapters.size());
    } else if (key == "fail") {
      (adapter != nullptr ? adapter->failures : config.failures)[a] = Number(b, 1);
    } else if (adapter == nullptr) {
      // Adapter-specific keys before the first "adapter" line are ignored.
      continue;
    } else if (key == "node-wwn") ParseWwn(a, &adapter->nodeWwn);
    else if (key == "zrkfc-node-wwn") adapter->hasExtendedNodeWwn = ParseWwn(a, &adapter->extendedNodeWwn);
    else if (key == "vendor-specific-id") adapter->vendorSpecificId = static_cast<HBA_UINT32>(Number(a, 0));
    else if (key == "number-of-ports") adapter->numberOfPorts = Number(a, 0);
    else if (key == "port") {
      FakePort port;
      ParseWwn(a, &port.wwn);
      if (!b.empty()) ParseWwn(b, &port.fabric);
      adapter->ports.push_back(port);
    } else if (key == "subsystem") adapter->subsystem = static_cast<HBA_UINT32>(Number(a, 0));
    else if (key == "pci") {
      // Each of the three words is read as hexadecimal, with or without 0x: "pci 0 1a 3" gives bus
      // 26 and function 3.
      adapter->domain = static_cast<unsigned>(std::strtoul(a.c_str(), nullptr, 16));
      adapter->bus = static_cast<unsigned>(std::strtoul(b.c_str(), nullptr, 16));
      adapter->function = static_cast<unsigned>(std::strtoul(c.c_str(), nullptr, 16));
    } else if (key == "handle") adapter->handle = static_cast<HBA_HANDLE>(Number(a, 0));
    else if (key == "fail-port") adapter->portFailures.insert({a, Number(b, 0)});
    else if (key == "name-unterminated") adapter->nameUnterminated = true;
    else if (key == "attributes-unterminated") adapter->attributesUnterminated = true;
    else if (key == "statistics") {
      // Reads numbers from the whole rest and stops at the first word that is not one.
      std::istringstream values(rest);
      long long value;
      while (values >> value) adapter->statistics.push_back(value);
    } else {
      // Any other key is kept verbatim as an attribute text; FillAttributes looks up only its own
      // ten keys, so a misspelt key is stored and never shown.
      adapter->texts[key] = rest;
    }
  }
  return config;
}

// The configuration for this call: read afresh, unless the file says
// "cache"; then the first reading serves every later call while the
// library stays loaded (benchmarks with many adapters, where reading the
// file at every call would cost more than the program under test).
FakeConfig ReadConfig() {
  // Lives as long as the library stays loaded; once a cached reading is kept, later edits to the
  // file are not seen, including removing "cache".
  static std::optional<FakeConfig> kept;
  if (kept) return *kept;
  FakeConfig config = ParseConfigFile();
  if (config.cache) kept = config;
  return config;
}

// Lets the compiler check each Trace call's arguments against its printf-style format, argument 2
// being the format.
void Trace(const FakeConfig& config, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Trace(const FakeConfig& config, const char* format, ...) {
  if (config.trace.empty()) return;
  // Opened for appending and closed on every line, so the lines from several loads or processes
  // end up whole and in call order, each prefixed by the library's base name.
  FILE* file = std::fopen(config.trace.c_str(), "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s ", LibraryFileName().c_str());
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(file, format, arguments);
  va_end(arguments);
  std::fputc('\n', file);
  std::fclose(file);
}

// What a vendor library may do to its caller: crash (SIGSEGV), abort
// (SIGABRT), end the whole process with an exit code, or never return.
void Misbehave(const FakeConfig& config, const char* point) {
  // Looks up the entry point's name; "load" is the name the constructor uses.
  auto found = config.misbehaviours.find(point);
  if (found == config.misbehaviours.end()) return;
  const std::string& how = found->second;
  if (how == "crash") {
    // The volatile pointer keeps the compiler from dropping the store to address zero, so the
    // process gets SIGSEGV.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (how == "abort") {
    std::abort();
  } else if (how == "exit") {
    // Ends the whole host process, running its exit handlers. The at() lookup finds its entry
    // because an "exit" line always records a code.
    std::exit(config.exitCodes.at(point));
  }
  // Reached for "hang"; pause sits in a loop because a signal that is caught and handled makes it
  // return.
  for (;;) pause();  // "hang"
}

// The status an entry point is asked to fail with for the adapter (or the
// whole library), 0 when it should succeed.
long Failure(const FakeConfig& config, const FakeAdapter* adapter, const std::string& point) {
  // The adapter's own entry wins over the library-wide one. With library "fail OpenAdapter 5" and
  // adapter A "fail OpenAdapter 7", A fails with 7 and the others with 5; adapter "fail
  // OpenAdapter 0" makes that adapter succeed.
  if (adapter != nullptr) {
    auto found = adapter->failures.find(point);
    if (found != adapter->failures.end()) return found->second;
  }
  auto found = config.failures.find(point);
  return found == config.failures.end() ? 0 : found->second;
}

const FakeAdapter* AdapterByHandle(const FakeConfig& config, HBA_HANDLE handle) {
  for (const FakeAdapter& adapter : config.adapters) {
    if (adapter.handle == handle) return &adapter;
  }
  return nullptr;
}

// Exact, case-sensitive comparison with the whole configured name.
const FakeAdapter* AdapterByName(const FakeConfig& config, const char* name) {
  for (const FakeAdapter& adapter : config.adapters) {
    if (adapter.name == name) return &adapter;
  }
  return nullptr;
}

// With two adapters and "count 5", 5 is reported, while indices 2 to 4 return
// HBA_STATUS_ERROR_INVALID_INDEX from WriteName.
long AdapterCount(const FakeConfig& config, const std::optional<long>& override) {
  return override.value_or(static_cast<long>(config.adapters.size()));
}

// Shared by both name entry points; `point` names the caller for tracing, misbehaviour and failure
// lookups. Tracing and Misbehave come before the index check, so an out-of-range index still
// triggers the misbehaviour.
HBA_STATUS WriteName(const FakeConfig& config, HBA_UINT32 index, char* name, const char* point) {
  // The index is checked against the adapters actually configured, not against an overridden
  // count.
  const FakeAdapter* adapter = index < config.adapters.size() ? &config.adapters[index] : nullptr;
  Trace(config, "%s %u", point, index);
  Misbehave(config, point);
  if (adapter == nullptr) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  if (long status = Failure(config, adapter, point)) return static_cast<HBA_STATUS>(status);
  if (adapter->nameUnterminated) {
    // Fill the whole 256-byte buffer, leaving no terminator.
    for (size_t i = 0; i < 256; ++i) name[i] = i < adapter->name.size() ? adapter->name[i] : 'x';
  } else {
    // Names longer than 255 characters are cut and still terminated.
    std::snprintf(name, 256, "%s", adapter->name.c_str());
  }
  return HBA_STATUS_OK;
}

// Unlike WriteName, misbehaves before tracing, so a crashing open leaves no trace line. An unknown
// name or any non-zero failure status gives handle 0, and the status itself is lost.
HBA_HANDLE Open(const FakeConfig& config, const char* name, const char* point) {
  Misbehave(config, point);
  const FakeAdapter* adapter = AdapterByName(config, name);
  HBA_HANDLE handle = adapter == nullptr || Failure(config, adapter, point) != 0 ? 0 : adapter->handle;
  Trace(config, "%s %s -> %u", point, name, handle);
  return handle;
}

// Unterminated: copies at most `size` characters and pads the rest with 'y', leaving no
// terminator. Otherwise the text is cut to size - 1 characters and terminated.
void FillText(char* field, size_t size, const std::string& text, bool unterminated) {
  if (unterminated) {
    for (size_t i = 0; i < size; ++i) field[i] = i < text.size() ? text[i] : 'y';
  } else {
    std::snprintf(field, size, "%s", text.c_str());
  }
}

void FillAttributes(const FakeAdapter& adapter, HBA_ADAPTERATTRIBUTES* attributes) {
  // Zeroing first leaves every field not set below at zero.
  std::memset(attributes, 0, sizeof *attributes);
  auto text = [&](const char* key, const char* fallback) {
    auto found = adapter.texts.find(key);
    return found == adapter.texts.end() ? std::string(fallback) : found->second;
  };
  bool open = adapter.attributesUnterminated;
  FillText(attributes->Manufacturer, sizeof attributes->Manufacturer, text("manufacturer", "Fake Maker"), open);
  FillText(attributes->SerialNumber, sizeof attributes->SerialNumber, text("serial-number", "FAKE0001"), open);
  FillText(attributes->Model, sizeof attributes->Model, text("model", "FAKE-MODEL"), open);
  FillText(attributes->ModelDescription, sizeof attributes->ModelDescription,
           text("model-description", "Fake Fibre Channel adapter"), open);
  attributes->NodeWWN = adapter.nodeWwn;
  FillText(attributes->NodeSymbolicName, sizeof attributes->NodeSymbolicName, text("node-symbolic-name", "fake node"),
           open);
  FillText(attributes->HardwareVersion, sizeof attributes->HardwareVersion, text("hardware-version", "HW1"), open);
  FillText(attributes->DriverVersion, sizeof attributes->DriverVersion, text("driver-version", "1.0.0"), open);
  FillText(attributes->OptionROMVersion, sizeof attributes->OptionROMVersion, text("option-rom-version", "1.00"), open);
  FillText(attributes->FirmwareVersion, sizeof attributes->FirmwareVersion, text("firmware-version", "1.0.0"), open);
  attributes->VendorSpecificID = adapter.vendorSpecificId;
  // -1 takes the count of port lines; "number-of-ports 4" with two port lines reports 4, while
  // ports 2 and 3 fail in GetAdapterPortAttributes.
  attributes->NumberOfPorts = static_cast<HBA_UINT32>(
      adapter.numberOfPorts >= 0 ? adapter.numberOfPorts : static_cast<long>(adapter.ports.size()));
  FillText(attributes->DriverName, sizeof attributes->DriverName, text("driver-name", "fakedrv"), open);
}

// ---- HBA API entry points -------------------------------------------------

HBA_UINT32 GetVersion() {
  FakeConfig config = ReadConfig();
  Trace(config, "GetVersion");
  Misbehave(config, "GetVersion");
  return config.version;
}

HBA_STATUS LoadLibrary() {
  FakeConfig config = ReadConfig();
  Trace(config, "LoadLibrary");
  Misbehave(config, "LoadLibrary");
  // No failure configured gives 0, the success status.
  return static_cast<HBA_STATUS>(Failure(config, nullptr, "LoadLibrary"));
}

// Never misbehaves and never fails.
HBA_STATUS FreeLibrary() {
  Trace(ReadConfig(), "FreeLibrary");
  return HBA_STATUS_OK;
}

HBA_UINT32 GetNumberOfAdapters() {
  FakeConfig config = ReadConfig();
  Trace(config, "GetNumberOfAdapters");
  Misbehave(config, "GetNumberOfAdapters");
  return static_cast<HBA_UINT32>(AdapterCount(config, config.count));
}

HBA_STATUS GetAdapterName(HBA_UINT32 index, char* name) {
  return WriteName(ReadConfig(), index, name, "GetAdapterName");
}

HBA_HANDLE OpenAdapter(char* name) { return Open(ReadConfig(), name, "OpenAdapter"); }

void CloseAdapter(HBA_HANDLE handle) { Trace(ReadConfig(), "CloseAdapter %u", handle); }

HBA_STATUS GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes) {
  FakeConfig config = ReadConfig();
  Trace(config, "GetAdapterAttributes %u", handle);
  Misbehave(config, "GetAdapterAttributes");
  const FakeAdapter* adapter = AdapterByHandle(config, handle);
  // The handle is checked before the failure tables, so a configured failure is reached only with
  // a known handle.
  if (adapter == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (long status = Failure(config, adapter, "GetAdapterAttributes")) return static_cast<HBA_STATUS>(status);
  FillAttributes(*adapter, attributes);
  return HBA_STATUS_OK;
}

HBA_STATUS GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTATTRIBUTES* attributes) {
  FakeConfig config = ReadConfig();
  Trace(config, "GetAdapterPortAttributes %u %u", handle, portIndex);
  Misbehave(config, "GetAdapterPortAttributes");
  const FakeAdapter* adapter = AdapterByHandle(config, handle);
  if (adapter == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (long status = Failure(config, adapter, "GetAdapterPortAttributes")) return static_cast<HBA_STATUS>(status);
  // A "fail-port" line for this entry and this index, or an index past the port lines, both give
  // HBA_STATUS_ERROR.
  if (adapter->portFailures.count({"GetAdapterPortAttributes", portIndex}) || portIndex >= adapter->ports.size()) {
    return HBA_STATUS_ERROR;
  }
  const FakePort& port = adapter->ports[portIndex];
  std::memset(attributes, 0, sizeof *attributes);
  attributes->NodeWWN = adapter->nodeWwn;
  attributes->PortWWN = port.wwn;
  // Derived from the index: port 1 gets 0x010201.
  attributes->PortFcId = 0x010200 + portIndex;
  attributes->PortType = 5;
  attributes->PortState = 2;
  attributes->PortSupportedClassofService = 8;
  attributes->PortSupportedFc4Types.bits[2] = 1;
  attributes->PortActiveFc4Types.bits[2] = 1;
  std::snprintf(attributes->PortSymbolicName, sizeof attributes->PortSymbolicName, "fake port %u", portIndex);
  std::snprintf(attributes->OSDeviceName, sizeof attributes->OSDeviceName, "/dev/fake%u", portIndex);
  attributes->PortSupportedSpeed = 0x1A;
  attributes->PortSpeed = 0x8;
  attributes->PortMaxFrameSize = 2048;
  attributes->FabricName = port.fabric;
  return HBA_STATUS_OK;
}

HBA_STATUS GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTSTATISTICS* statistics) {
  FakeConfig config = ReadConfig();
  Trace(config, "GetPortStatistics %u %u", handle, portIndex);
  Misbehave(config, "GetPortStatistics");
  const FakeAdapter* adapter = AdapterByHandle(config, handle);
  if (adapter == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (long status = Failure(config, adapter, "GetPortStatistics")) return static_cast<HBA_STATUS>(status);
  // Only a "fail-port" line fails here; any other port index succeeds, even one past the port
  // lines.
  if (adapter->portFailures.count({"GetPortStatistics", portIndex})) return HBA_STATUS_ERROR;
  HBA_INT64 counters[15];
  for (int i = 0; i < 15; ++i) {
    // Configured values come first, and each missing counter i gets i + 1: "statistics 100 200"
    // yields 100, 200, 3, 4, ..., 15.
    counters[i] = static_cast<size_t>(i) < adapter->statistics.size() ? adapter->statistics[i] : i + 1;
  }
  // Holds only if the statistics record is exactly fifteen 64-bit counters, so the copy fills it
  // whole.
  static_assert(sizeof counters == sizeof *statistics);
  std::memcpy(statistics, counters, sizeof counters);
  return HBA_STATUS_OK;
}

// The entry points discovery does not use: traced, and successful unless
// asked to fail.
HBA_STATUS Other(const char* point, HBA_HANDLE handle) {
  // No Misbehave call, so "crash", "hang" and the like have no effect here. An unknown handle
  // falls back to the library-wide failures.
  FakeConfig config = ReadConfig();
  Trace(config, "%s %u", point, handle);
  return static_cast<HBA_STATUS>(Failure(config, AdapterByHandle(config, handle), point));
}
HBA_STATUS GetDiscoveredPortAttributes(HBA_HANDLE h, HBA_UINT32, HBA_UINT32, HBA_PORTATTRIBUTES*) {
  return Other("GetDiscoveredPortAttributes", h);
}
HBA_STATUS GetPortAttributesByWWN(HBA_HANDLE h, HBA_WWN, HBA_PORTATTRIBUTES*) {
  return Other("GetPortAttributesByWWN", h);
}
HBA_STATUS SendCTPassThru(HBA_HANDLE h, void*, HBA_UINT32, void*, HBA_UINT32) { return Other("SendCTPassThru", h); }
// The status is dropped for void entry points, so a configured failure only shows in the trace.
void RefreshInformation(HBA_HANDLE h) { Other("RefreshInformation", h); }
void ResetStatistics(HBA_HANDLE h, HBA_UINT32) { Other("ResetStatistics", h); }
HBA_STATUS GetFcpTargetMapping(HBA_HANDLE h, HBA_FCPTARGETMAPPING*) { return Other("GetFcpTargetMapping", h); }
HBA_STATUS GetFcpPersistentBinding(HBA_HANDLE h, HBA_FCPBINDING*) { return Other("GetFcpPersistentBinding", h); }
HBA_STATUS GetEventBuffer(HBA_HANDLE h, HBA_EVENTINFO*, HBA_UINT32*) { return Other("GetEventBuffer", h); }
HBA_STATUS SetRNIDMgmtInfo(HBA_HANDLE h, HBA_MGMTINFO*) { return Other("SetRNIDMgmtInfo", h); }
HBA_STATUS GetRNIDMgmtInfo(HBA_HANDLE h, HBA_MGMTINFO*) { return Other("GetRNIDMgmtInfo", h); }
HBA_STATUS SendRNID(HBA_HANDLE h, HBA_WWN, HBA_WWNTYPE, void*, HBA_UINT32*) { return Other("SendRNID", h); }
HBA_STATUS ScsiInquiry(HBA_HANDLE h, HBA_WWN, HBA_UINT64, HBA_UINT8, HBA_UINT32, void*, HBA_UINT32, void*, HBA_UINT32) {
  return Other("ScsiInquiry", h);
}
HBA_STATUS ReportLUNs(HBA_HANDLE h, HBA_WWN, void*, HBA_UINT32, void*, HBA_UINT32) { return Other("ReportLUNs", h); }
HBA_STATUS ReadCapacity(HBA_HANDLE h, HBA_WWN, HBA_UINT64, void*, HBA_UINT32, void*, HBA_UINT32) {
  return Other("ReadCapacity", h);
}

// Forks a helper that keeps everything it inherited open (the caller's
// pipes among them), notes its PID and sleeps until it is killed.
void LeaveHelper(const FakeConfig& config) {
  if (config.helperPidFile.empty()) return;
  // The parent returns, and so does a failed fork; only the child goes on and never returns to the
  // loader.
  if (fork() != 0) return;
  // A new session takes the helper out of the caller's session and process group.
  if (config.helperDetached) setsid();
  // Appends, so each load that leaves a helper adds one PID line.
  if (FILE* pids = std::fopen(config.helperPidFile.c_str(), "a")) {
    std::fprintf(pids, "%d\n", static_cast<int>(getpid()));
    std::fclose(pids);
  }
  for (;;) pause();
}

// Runs when the library is opened, before any entry point.
__attribute__((constructor)) void OnLoad() {
  // Runs during dlopen. The helper is left before the "load" misbehaviour, so it exists even when
  // loading crashes or hangs.
  const FakeConfig config = ReadConfig();
  LeaveHelper(config);
  Misbehave(config, "load");
}

}  // namespace

#ifndef FAKE_WITHOUT_HBA_RegisterLibrary
FAKE_EXPORT HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS* table) {
  FakeConfig config = ReadConfig();
  Trace(config, "HBA_RegisterLibrary");
  Misbehave(config, "HBA_RegisterLibrary");
  // A failure returns before `table` is written.
  if (long status = Failure(config, nullptr, "HBA_RegisterLibrary")) return static_cast<HBA_STATUS>(status);
  // The order must match the fields of HBA_ENTRYPOINTS and the names in kHandlerNames.
  HBA_ENTRYPOINTS all = {GetVersion,
                         LoadLibrary,
                         FreeLibrary,
                         GetNumberOfAdapters,
                         GetAdapterName,
                         OpenAdapter,
                         CloseAdapter,
                         GetAdapterAttributes,
                         GetAdapterPortAttributes,
                         GetPortStatistics,
                         GetDiscoveredPortAttributes,
                         GetPortAttributesByWWN,
                         SendCTPassThru,
                         RefreshInformation,
                         ResetStatistics,
                         GetFcpTargetMapping,
                         GetFcpPersistentBinding,
                         GetEventBuffer,
                         SetRNIDMgmtInfo,
                         GetRNIDMgmtInfo,
                         SendRNID,
                         ScsiInquiry,
                         ReportLUNs,
                         ReadCapacity};
  // Index-parallel to the table's slots: "omit GetVersionHandler" nulls slot 0.
  static const char* const kHandlerNames[24] = {"GetVersionHandler",
                                                "LoadLibraryHandler",
                                                "FreeLibraryHandler",
                                                "GetNumberOfAdaptersHandler",
                                                "GetAdapterNameHandler",
                                                "OpenAdapterHandler",
                                                "CloseAdapterHandler",
                                                "GetAdapterAttributesHandler",
                                                "GetAdapterPortAttributesHandler",
                                                "GetPortStatisticsHandler",
                                                "GetDiscoveredPortAttributesHandler",
                                                "GetPortAttributesByWWNHandler",
                                                "SendCTPassThruHandler",
                                                "RefreshInformationHandler",
                                                "ResetStatisticsHandler",
                                                "GetFcpTargetMappingHandler",
                                                "GetFcpPersistentBindingHandler",
                                                "GetEventBufferHandler",
                                                "SetRNIDMgmtInfoHandler",
                                                "GetRNIDMgmtInfoHandler",
                                                "SendRNIDHandler",
                                                "ScsiInquiryHandler",
                                                "ReportLUNsHandler",
                                                "ReadCapacityHandler"};
  // Treats the table as 24 consecutive function pointers, which needs every field to be a pointer
  // of the same size, with no padding.
  void** slots = reinterpret_cast<void**>(&all);
  for (int i = 0; i < 24; ++i) {
    if (config.omitted.count(kHandlerNames[i])) slots[i] = nullptr;
  }
  *table = all;
  return HBA_STATUS_OK;
}
#endif

// ---- ZRKFC_ extension -------------------------------------------------------

#ifndef FAKE_WITHOUT_ZRKFC_LoadLibrary
FAKE_EXPORT int32_t ZRKFC_LoadLibrary() {
  FakeConfig config = ReadConfig();
  Trace(config, "ZRKFC_LoadLibrary");
  Misbehave(config, "ZRKFC_LoadLibrary");
  return static_cast<int32_t>(Failure(config, nullptr, "ZRKFC_LoadLibrary"));
}
#endif

#ifndef FAKE_WITHOUT_ZRKFC_GetNumberOfAdapters
FAKE_EXPORT int32_t ZRKFC_GetNumberOfAdapters() {
  FakeConfig config = ReadConfig();
  Trace(config, "ZRKFC_GetNumberOfAdapters");
  Misbehave(config, "ZRKFC_GetNumberOfAdapters");
  // Uses the separate zrkfc-count override, not `count`.
  return static_cast<int32_t>(AdapterCount(config, config.zrkfcCount));
}
#endif

#ifndef FAKE_WITHOUT_ZRKFC_GetAdapterName
FAKE_EXPORT int32_t ZRKFC_GetAdapterName(HBA_UINT32 index, char* name) {
  return static_cast<int32_t>(WriteName(ReadConfig(), index, name, "ZRKFC_GetAdapterName"));
}
#endif

#ifndef FAKE_WITHOUT_ZRKFC_OpenAdapter
FAKE_EXPORT HBA_HANDLE ZRKFC_OpenAdapter(char* name) { return Open(ReadConfig(), name, "ZRKFC_OpenAdapter"); }
#endif

#ifndef FAKE_WITHOUT_ZRKFC_GetAdapterAttributes2
// Returns 0 on success and the configured or invalid-handle status otherwise, as int32_t.
FAKE_EXPORT int32_t ZRKFC_GetAdapterAttributes2(HBA_HANDLE handle, AdapterAttributes2* record) {
  FakeConfig config = ReadConfig();
  Trace(config, "ZRKFC_GetAdapterAttributes2 %u", handle);
  Misbehave(config, "ZRKFC_GetAdapterAttributes2");
  const FakeAdapter* adapter = AdapterByHandle(config, handle);
  if (adapter == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (long status = Failure(config, adapter, "ZRKFC_GetAdapterAttributes2")) return static_cast<int32_t>(status);
  FillAttributes(*adapter, &record->attributes);
  // Only a "zrkfc-node-wwn" that parsed replaces the node WWN; otherwise the record shows the same
  // WWN as GetAdapterAttributes.
  if (adapter->hasExtendedNodeWwn) record->attributes.NodeWWN = adapter->extendedNodeWwn;
  record->subsystemIds = adapter->subsystem;
  // Each PCI number keeps only its low 8 bits: domain 0x100 becomes 0.
  record->pciBus = static_cast<HBA_UINT8>(adapter->bus);
  record->pciFunction = static_cast<HBA_UINT8>(adapter->function);
  record->pciDomain = static_cast<HBA_UINT8>(adapter->domain);
  return 0;
}
#endif

#ifndef FAKE_WITHOUT_ZRKFC_CloseAdapter
// Traced only; never misbehaves or fails.
FAKE_EXPORT void ZRKFC_CloseAdapter(HBA_HANDLE handle) { Trace(ReadConfig(), "ZRKFC_CloseAdapter %u", handle); }
#endif

#ifndef FAKE_WITHOUT_ZRKFC_FreeLibrary
// Traced only; never misbehaves or fails.
FAKE_EXPORT void ZRKFC_FreeLibrary() { Trace(ReadConfig(), "ZRKFC_FreeLibrary"); }
#endif
