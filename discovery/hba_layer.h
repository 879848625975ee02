// The common layer of the HBA API: reads /etc/hba.conf, loads every vendor
// library listed there, lets each register its entry points, merges the
// adapters of all libraries into one list and routes every call that
// carries an adapter handle to the library that owns the adapter.
//
// An adapter handle holds the library's row in the high 16 bits and the
// vendor's own handle in the low 16 bits; 0 means no adapter. All state is
// process-wide and lives for the whole run; nothing here prints or logs.
#pragma once

#include <string>
#include <vector>

#include "discovery/hba_types.h"

inline constexpr int kHbaLibraryRows = 32;
inline constexpr int kHbaMaxAdapters = 64;
inline constexpr size_t kHbaLibraryNameSize = 64;
inline constexpr size_t kHbaLibraryPathSize = 256;
inline constexpr size_t kHbaAdapterNameSize = 64;

// What one line of /etc/hba.conf yields. `accepted` is false for comments,
// blank lines and lines without a name or a path. Name and path are whole;
// the table cuts them to its slots.
struct HbaConfLine {
  bool accepted = false;
  std::string libraryName;
  std::string libraryPath;
};
HbaConfLine ParseHbaConfLine(const std::string& line);

// Splits the file into the lines the layer reads: at each line end; of a
// line longer than 511 characters (its line end counted) only the first
// 511 are kept.
std::vector<std::string> SplitHbaConfLines(const std::string& contents);

// The layer's public surface is the whole HBA API common interface, as any
// program that manages adapters through it expects. This program's run
// calls only LoadLibrary, FreeLibrary, GetNumberOfAdapters,
// GetAdapterName, OpenAdapter, CloseAdapter, GetAdapterAttributes,
// GetAdapterPortAttributes and GetPortStatistics (through
// discovery/fc_hba_adapter.cc and fc_hba_mra.cc). The others route a call
// to the library that owns the adapter like those do, are covered by
// hba_layer_test.cc, and are kept for other users of the layer: they are
// not dead code.
HBA_UINT32 HBA_GetVersion();
HBA_STATUS HBA_LoadLibrary();
HBA_STATUS HBA_FreeLibrary();
HBA_UINT32 HBA_GetNumberOfAdapters();
// `name` must hold at least 64 bytes; it receives the NUL-terminated name.
HBA_STATUS HBA_GetAdapterName(HBA_UINT32 index, char* name);
HBA_HANDLE HBA_OpenAdapter(const char* name);
void HBA_CloseAdapter(HBA_HANDLE handle);

// The library that serves the adapter at `index`: its path (as the layer
// stored it) into the 256-byte `path` and its open library handle. An index
// outside the list yields an empty path and null.
void* GetAdapterLibrary(HBA_UINT32 index, char* path);

HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes);
HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTSTATISTICS* statistics);
HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_UINT32 discoveredPortIndex,
                                           HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN portWwn, HBA_PORTATTRIBUTES* attributes);
HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize, void* response,
                              HBA_UINT32 responseSize);
void HBA_RefreshInformation(HBA_HANDLE handle);
void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex);
HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping);
HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING* binding);
HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO* events, HBA_UINT32* eventCount);
HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info);
HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO* info);
HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType, void* response, HBA_UINT32* responseSize);
HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN portWwn, HBA_UINT64 fcLun, HBA_UINT8 evpd,
                               HBA_UINT32 pageCode, void* response, HBA_UINT32 responseSize, void* sense,
                               HBA_UINT32 senseSize);
HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWwn, void* response, HBA_UINT32 responseSize, void* sense,
                              HBA_UINT32 senseSize);
HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWwn, HBA_UINT64 fcLun, void* response,
                                HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize);

// Hooks for tests and diagnostics: discovery/hba_layer_testing.h.
