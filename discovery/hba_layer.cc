#include "discovery/hba_layer.h"

#include <algorithm>
#include <cstring>

#include "discovery/bounded_text.h"
#include "discovery/hba_layer_testing.h"
#include "discovery/vendor_library_scope.h"
#include "platform/platform.h"

namespace {

constexpr const char* kConfigPath = "/etc/hba.conf";
constexpr size_t kConfigReadSize = 511;  // characters per line read
// Far above any real configuration; a larger file (or one linked to
// /dev/zero) counts as unreadable.
constexpr size_t kConfigSizeLimit = 1u << 20;
constexpr size_t kVendorNameBufferSize = 256;

enum RowState : int { kNeverLoaded = 0, kReady = 1, kFailedOrUnloaded = 2 };

struct HbaLibraryEntry {
  char libraryName[kHbaLibraryNameSize];
  char libraryPath[kHbaLibraryPathSize];
  void* libraryHandle;
  HBA_ENTRYPOINTS entryPoints;
  int state;
};

struct HbaAdapterEntry {
  char name[kHbaAdapterNameSize];
  int library;
};

HbaLibraryEntry HbaLibraryTable[kHbaLibraryRows];

struct {
  HbaAdapterEntry entries[kHbaMaxAdapters];
  int count;
} HbaAdapterList;

bool IsPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '/';
}

// Splits an adapter handle; false when the handle names no row.
bool RouteHandle(HBA_HANDLE handle, HbaLibraryEntry** row, HBA_HANDLE* vendorHandle, HBA_STATUS* status) {
  HBA_UINT32 library = handle >> 16;
  if (library >= kHbaLibraryRows) {
    *status = HBA_STATUS_ERROR_INVALID_HANDLE;
    return false;
  }
  if (HbaLibraryTable[library].state != kReady) {
    *status = HBA_STATUS_ERROR;
    return false;
  }
  *row = &HbaLibraryTable[library];
  *vendorHandle = handle & 0xFFFF;
  return true;
}

// Calls the row's entry point for the handle, or reports why it cannot.
template <typename Handler, typename... Args>
HBA_STATUS Forward(HBA_HANDLE handle, Handler HBA_ENTRYPOINTS::*entry, Args... args) {
  HbaLibraryEntry* row;
  HBA_HANDLE vendorHandle;
  HBA_STATUS status;
  if (!RouteHandle(handle, &row, &vendorHandle, &status)) return status;
  Handler handler = row->entryPoints.*entry;
  if (handler == nullptr) return HBA_STATUS_ERROR_NOT_SUPPORTED;
  fchba::VendorLibraryScope inside(row->libraryPath);
  return handler(vendorHandle, args...);
}

// The same for entry points without a result.
template <typename Handler, typename... Args>
void ForwardWithoutResult(HBA_HANDLE handle, Handler HBA_ENTRYPOINTS::*entry, Args... args) {
  HbaLibraryEntry* row;
  HBA_HANDLE vendorHandle;
  HBA_STATUS status;
  if (!RouteHandle(handle, &row, &vendorHandle, &status)) return;
  Handler handler = row->entryPoints.*entry;
  if (handler == nullptr) return;
  fchba::VendorLibraryScope inside(row->libraryPath);
  handler(vendorHandle, args...);
}

// True when a row before `row` holds the library `handle`. The loader
// hands back the handle it already has for a file it loaded before (the
// same device and inode, whatever the path), so one library listed twice,
// as "/usr/lib/./libqlsdm.so" or through a link, shows as one handle.
bool LoadedByEarlierRow(int row, void* handle) {
  for (int earlier = 0; earlier < row; ++earlier) {
    if (HbaLibraryTable[earlier].libraryHandle == handle) return true;
  }
  return false;
}

// Opens the row's library and lets it register; the state changes only
// when the library gets as far as its version and load steps. A library
// that an earlier row serves already is skipped: registered twice, it
// would report each of its adapters twice.
void LoadRow(int index) {
  HbaLibraryEntry& row = HbaLibraryTable[index];
  fchba::Platform& platform = fchba::CurrentPlatform();
  fchba::VendorLibraryScope inside(row.libraryPath);  // opening runs the library's own code too
  row.libraryHandle = platform.OpenLibrary(row.libraryPath);
  if (row.libraryHandle == nullptr) return;
  if (LoadedByEarlierRow(index, row.libraryHandle)) {
    platform.CloseLibrary(row.libraryHandle);
    row.libraryHandle = nullptr;
    return;
  }
  auto registerLibrary =
      reinterpret_cast<HBARegisterLibraryFunc>(platform.FindSymbol(row.libraryHandle, "HBA_RegisterLibrary"));
  if (registerLibrary == nullptr) return;
  // A fresh registration never inherits entry points of an earlier library.
  std::memset(&row.entryPoints, 0, sizeof row.entryPoints);
  if (registerLibrary(&row.entryPoints) != HBA_STATUS_OK) {
    row.state = kFailedOrUnloaded;
    return;
  }
  if (row.entryPoints.GetVersionHandler == nullptr) return;
  if (row.entryPoints.GetVersionHandler() == 0) {
    row.state = kFailedOrUnloaded;
    return;
  }
  if (row.entryPoints.LoadLibraryHandler == nullptr) return;
  row.state = row.entryPoints.LoadLibraryHandler() == HBA_STATUS_OK ? kReady : kFailedOrUnloaded;
}

}  // namespace

std::vector<std::string> SplitHbaConfLines(const std::string& contents) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    size_t next = end == std::string::npos ? contents.size() : end + 1;
    // What lies beyond the limit is dropped: the tail of a long comment
    // must never be read as a line that names a library.
    lines.push_back(contents.substr(start, std::min(next - start, kConfigReadSize)));
    start = next;
  }
  return lines;
}

HbaConfLine ParseHbaConfLine(const std::string& raw) {
  HbaConfLine result;
  std::string line(raw.c_str());  // the line ends at a NUL byte as well
  if (line.empty() || line[0] == '#' || line[0] == '\n') return result;
  line = line.substr(0, line.find('\n'));
  size_t separator = line.find('\t');
  if (separator == std::string::npos) separator = line.find(' ');
  if (separator == std::string::npos) return result;
  std::string name = line.substr(0, separator);
  size_t pathStart = line.find_first_not_of(" \t", separator + 1);
  if (name.empty() || pathStart == std::string::npos) return result;
  size_t pathEnd = pathStart;
  while (pathEnd < line.size() && IsPathCharacter(line[pathEnd])) ++pathEnd;
  // A path cut down to nothing names no library (dlopen of "" would open
  // the program itself).
  if (pathEnd == pathStart) return result;
  result.accepted = true;
  result.libraryName = name;
  result.libraryPath = line.substr(pathStart, pathEnd - pathStart);
  return result;
}

HBA_UINT32 HBA_GetVersion() { return 1; }

HBA_STATUS HBA_LoadLibrary() {
  std::string contents;
  if (!fchba::CurrentPlatform().ReadFile(kConfigPath, &contents, kConfigSizeLimit)) return HBA_STATUS_ERROR;
  int row = 0;
  for (const std::string& text : SplitHbaConfLines(contents)) {
    if (row >= kHbaLibraryRows) break;  // the table is full: further libraries are not opened
    HbaConfLine line = ParseHbaConfLine(text);
    if (!line.accepted) continue;
    HbaLibraryEntry& entry = HbaLibraryTable[row];
    CopyBounded(entry.libraryName, sizeof entry.libraryName, line.libraryName.c_str(), line.libraryName.size());
    CopyBounded(entry.libraryPath, sizeof entry.libraryPath, line.libraryPath.c_str(), line.libraryPath.size());
    LoadRow(row++);
  }
  return HBA_STATUS_OK;
}

HBA_STATUS HBA_FreeLibrary() {
  for (HbaLibraryEntry& row : HbaLibraryTable) {
    if (row.state != kReady) continue;
    fchba::VendorLibraryScope inside(row.libraryPath);
    if (row.entryPoints.FreeLibraryHandler != nullptr) row.entryPoints.FreeLibraryHandler();
    if (row.libraryHandle != nullptr) fchba::CurrentPlatform().CloseLibrary(row.libraryHandle);
    // The library's code is gone: keep no handle or entry point into it.
    row.libraryHandle = nullptr;
    std::memset(&row.entryPoints, 0, sizeof row.entryPoints);
    row.state = kFailedOrUnloaded;
  }
  return HBA_STATUS_OK;
}

HBA_UINT32 HBA_GetNumberOfAdapters() {
  HbaAdapterList.count = 0;
  for (int library = 0; library < kHbaLibraryRows; ++library) {
    const HbaLibraryEntry& row = HbaLibraryTable[library];
    if (row.state != kReady || row.entryPoints.GetNumberOfAdaptersHandler == nullptr) continue;
    fchba::VendorLibraryScope inside(row.libraryPath);
    auto count = static_cast<int32_t>(row.entryPoints.GetNumberOfAdaptersHandler());
    if (row.entryPoints.GetAdapterNameHandler == nullptr) continue;
    for (int32_t index = 0; index < count && HbaAdapterList.count < kHbaMaxAdapters; ++index) {
      char name[kVendorNameBufferSize] = {};
      row.entryPoints.GetAdapterNameHandler(static_cast<HBA_UINT32>(index), name);
      name[sizeof name - 1] = '\0';  // whatever the library wrote
      HbaAdapterEntry& entry = HbaAdapterList.entries[HbaAdapterList.count++];
      CopyBounded(entry.name, sizeof entry.name, name, sizeof name);
      entry.library = library;
    }
  }
  return static_cast<HBA_UINT32>(HbaAdapterList.count);
}

HBA_STATUS HBA_GetAdapterName(HBA_UINT32 index, char* name) {
  if (index >= static_cast<HBA_UINT32>(HbaAdapterList.count)) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  std::strcpy(name, HbaAdapterList.entries[index].name);
  return HBA_STATUS_OK;
}

void* GetAdapterLibrary(HBA_UINT32 index, char* path) {
  if (index >= static_cast<HBA_UINT32>(HbaAdapterList.count)) {
    path[0] = '\0';
    return nullptr;
  }
  const HbaLibraryEntry& row = HbaLibraryTable[HbaAdapterList.entries[index].library];
  std::strcpy(path, row.libraryPath);
  return row.libraryHandle;
}

HBA_HANDLE HBA_OpenAdapter(const char* name) {
  if (name == nullptr) return 0;
  for (int i = 0; i < HbaAdapterList.count; ++i) {
    const HbaAdapterEntry& entry = HbaAdapterList.entries[i];
    if (std::strcmp(entry.name, name) != 0) continue;
    const HbaLibraryEntry& row = HbaLibraryTable[entry.library];
    if (row.entryPoints.OpenAdapterHandler == nullptr) return 0;
    fchba::VendorLibraryScope inside(row.libraryPath);
    char nameCopy[kVendorNameBufferSize] = {};  // the library gets a buffer it may write to
    CopyBounded(nameCopy, sizeof nameCopy, name, std::strlen(name));
    HBA_HANDLE vendorHandle = row.entryPoints.OpenAdapterHandler(nameCopy);
    if (vendorHandle == 0) return 0;
    HBA_HANDLE handle = (static_cast<HBA_HANDLE>(entry.library) << 16) | (vendorHandle & 0xFFFF);
    if (handle == 0) {
      // The open succeeded but cannot be told from a failure: close it
      // again rather than leave it open for good.
      if (row.entryPoints.CloseAdapterHandler != nullptr) row.entryPoints.CloseAdapterHandler(vendorHandle);
    }
    return handle;
  }
  return 0;
}

void HBA_CloseAdapter(HBA_HANDLE handle) { ForwardWithoutResult(handle, &HBA_ENTRYPOINTS::CloseAdapterHandler); }

HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetAdapterAttributesHandler, attributes);
}

HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTATTRIBUTES* attributes) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetAdapterPortAttributesHandler, portIndex, attributes);
}

HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTSTATISTICS* statistics) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetPortStatisticsHandler, portIndex, statistics);
}

HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_UINT32 discoveredPortIndex,
                                           HBA_PORTATTRIBUTES* attributes) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetDiscoveredPortAttributesHandler, portIndex, discoveredPortIndex,
                 attributes);
}

HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN portWwn, HBA_PORTATTRIBUTES* attributes) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetPortAttributesByWWNHandler, portWwn, attributes);
}

HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize, void* response,
                              HBA_UINT32 responseSize) {
  return Forward(handle, &HBA_ENTRYPOINTS::SendCTPassThruHandler, request, requestSize, response, responseSize);
}

void HBA_RefreshInformation(HBA_HANDLE handle) {
  ForwardWithoutResult(handle, &HBA_ENTRYPOINTS::RefreshInformationHandler);
}

void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex) {
  ForwardWithoutResult(handle, &HBA_ENTRYPOINTS::ResetStatisticsHandler, portIndex);
}

HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetFcpTargetMappingHandler, mapping);
}

HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING* binding) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetFcpPersistentBindingHandler, binding);
}

HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO* events, HBA_UINT32* eventCount) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetEventBufferHandler, events, eventCount);
}

HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info) {
  return Forward(handle, &HBA_ENTRYPOINTS::SetRNIDMgmtInfoHandler, info);
}

HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info) {
  return Forward(handle, &HBA_ENTRYPOINTS::GetRNIDMgmtInfoHandler, info);
}

HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType, void* response, HBA_UINT32* responseSize) {
  return Forward(handle, &HBA_ENTRYPOINTS::SendRNIDHandler, wwn, wwnType, response, responseSize);
}

HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWwn, HBA_UINT64 fcLun, HBA_UINT8 evpd,
                               HBA_UINT32 pageCode, void* response, HBA_UINT32 responseSize, void* sense,
                               HBA_UINT32 senseSize) {
  return Forward(handle, &HBA_ENTRYPOINTS::ScsiInquiryHandler, portWwn, fcLun, evpd, pageCode, response, responseSize,
                 sense, senseSize);
}

HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWwn, void* response, HBA_UINT32 responseSize, void* sense,
                              HBA_UINT32 senseSize) {
  return Forward(handle, &HBA_ENTRYPOINTS::ReportLUNsHandler, portWwn, response, responseSize, sense, senseSize);
}

HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWwn, HBA_UINT64 fcLun, void* response,
                                HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize) {
  return Forward(handle, &HBA_ENTRYPOINTS::ReadCapacityHandler, portWwn, fcLun, response, responseSize, sense,
                 senseSize);
}

HbaLibraryRowView HbaLibraryRow(int row) {
  if (row < 0 || row >= kHbaLibraryRows) return {};
  const HbaLibraryEntry& entry = HbaLibraryTable[row];
  return {entry.libraryName, entry.libraryPath, entry.libraryHandle, entry.state};
}

int HbaAdapterListSize() { return HbaAdapterList.count; }

void HbaResetLayerForTesting() {
  for (HbaLibraryEntry& row : HbaLibraryTable) {
    if (row.libraryHandle != nullptr) fchba::CurrentPlatform().CloseLibrary(row.libraryHandle);
  }
  std::memset(HbaLibraryTable, 0, sizeof HbaLibraryTable);
  std::memset(&HbaAdapterList, 0, sizeof HbaAdapterList);
}
