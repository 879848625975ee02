// Reading an adapter's extended attributes (PCI subsystem identifiers and
// PCI location) through the ZRKFC_ extension of the vendors' management
// libraries: from the HBA API library that already serves the adapter when
// that is the vendor's own, otherwise from the vendor library loaded
// directly and searched by node WWN. Each operation writes a diagnostic
// text into a 256-byte message buffer; nothing is printed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "discovery/hba_types.h"

inline constexpr size_t kVendorMessageSize = 256;
inline constexpr size_t kVendorNameSize = 256;

// Result codes of the direct search.
enum : int {
  kAttributes2Found = 0,
  kAttributes2NoLibrary = -1,
  kAttributes2MissingFunction = -2,
  kAttributes2ReadFailed = -3,
  kAttributes2OpenFailed = -4,
  kAttributes2NameFailed = -5,
  kAttributes2NoMatch = -6,
  kAttributes2LoadFailed = -7,
};

struct VendorLibrary {
  const char* libraryFragment;  // the HBA API library path must contain it
  const char* directPaths[3];   // tried in order for a direct load
  const char* loadFailureText;
};

// The vendor row for an adapter name: "qlogic" (lower case only), else
// "Emulex" (capital E only), else the third vendor.
const VendorLibrary& VendorLibraryFor(const char* adapterName);

// True when the library serving the adapter is its vendor's own. Then it
// also resolves ZRKFC_GetAdapterAttributes2 from `libraryHandle` for
// ReadAttributes2ByHandle and sets `*failed` to 0 or 1; otherwise `*failed`
// and `message` are untouched.
bool MatchVendorLibrary(const char* adapterName, const char* libraryPath, void* libraryHandle, char* message,
                        int* failed);

// Reads the extended record through the function MatchVendorLibrary just
// resolved, with the vendor part of the layer handle. Copies the four
// fields only when the record's node WWN equals `nodeWwn`. 0 or -3.
int ReadAttributes2ByHandle(const uint8_t (&nodeWwn)[8], uint32_t* subsystemIds, uint8_t* pciBus, uint8_t* pciFunction,
                            uint8_t* pciDomain, char* message, HBA_HANDLE layerHandle);

// Loads the vendor library (chosen by the adapter name in the 256-byte
// `name` buffer, which is then reused for the names the library reports),
// walks its adapters and copies the four fields of the first whose node
// WWN equals `nodeWwn`. 0 or -1 to -7.
int ReadAttributes2ByWwnn(const uint8_t (&nodeWwn)[8], char* name, uint32_t* subsystemIds, uint8_t* pciBus,
                          uint8_t* pciFunction, uint8_t* pciDomain, char* message);
