/*
 * Reads a vendor's extended adapter record (PCI subsystem identifiers and location) in one of two
 * ways. MatchVendorLibrary picks a vendor row from the adapter name. If an already loaded HBA API
 * library's path contains that row's fragment, it resolves ZRKFC_GetAdapterAttributes2 into
 * file-level state along with the path. ReadAttributes2ByHandle then calls that stored function,
 * so it depends on an earlier successful match. ReadAttributes2ByWwnn instead opens a vendor
 * library itself, resolves seven functions, walks the adapters for a matching node WWN, and then
 * frees and closes the library. Each call into a library runs inside a VendorLibraryScope named by
 * that library's path.
 */
#include "discovery/vendor_extension.h"

#include <cstdio>
#include <cstring>

#include "discovery/hba_layer.h"
#include "discovery/vendor_library_scope.h"
#include "platform/platform.h"

namespace {

// Each row holds the fragment looked for in a loaded library's path, three direct paths tried in
// order, and the text reported when none of them opens. VendorLibraryFor returns the third row for
// any name that matches neither earlier check.
const VendorLibrary kVendorLibraries[] = {
    {"libqlsdm",
     {"/usr/lib/libqlsdm.so", "/usr/lib64/libqlsdm-x86_64.so", "/lib/cim/libqlsdm.so"},
     "unable to load qlsdm"},
    {"libemsdm", {"/usr/lib/libemsdm.so", "/usr/lib64/libemsdm.so", "/lib/cim/libemsdm.so"}, "unable to load emsdm"},
    {"bfahbaapi",
     {"/usr/lib/bfahbaapi.so", "/usr/lib64/bfahbaapi.so", "/lib/cim/bfahbaapi.so"},
     "unable to load bfahbaapi"},
};

// The function MatchVendorLibrary resolved most recently; valid while the
// HBA API library it came from stays loaded.
ZrkfcGetAdapterAttributes2Func g_getAdapterAttributes2 = nullptr;
// Copied with snprintf, so a longer path is cut to kHbaLibraryPathSize - 1 characters.
char g_attributes2Library[kHbaLibraryPathSize] = {};  // the path it came from

// The record buffer handed to a vendor library: the record with room to
// spare, should the library's own record be longer than the part we read.
struct Attributes2Buffer {
  AdapterAttributes2 record;
  // 2048 spare bytes after the record, zeroed along with it by the = {} at each use.
  unsigned char reserve[2048];
};

bool SameWwn(const HBA_WWN& recorded, const uint8_t (&wanted)[8]) {
  return std::memcmp(recorded.wwn, wanted, sizeof wanted) == 0;
}

void CopyExtendedFields(const AdapterAttributes2& record, uint32_t* subsystemIds, uint8_t* pciBus, uint8_t* pciFunction,
                        uint8_t* pciDomain) {
  *subsystemIds = record.subsystemIds;
  *pciBus = record.pciBus;
  *pciFunction = record.pciFunction;
  *pciDomain = record.pciDomain;
}

// Truncates to kVendorMessageSize - 1 characters and always terminates the text, so every message
// buffer must hold kVendorMessageSize bytes.
void Write(char* message, const char* text) { std::snprintf(message, kVendorMessageSize, "%s", text); }

// The seven extension functions of a directly loaded vendor library.
struct ExtensionFunctions {
  ZrkfcLoadLibraryFunc loadLibrary;
  ZrkfcGetNumberOfAdaptersFunc getNumberOfAdapters;
  ZrkfcGetAdapterNameFunc getAdapterName;
  ZrkfcOpenAdapterFunc openAdapter;
  ZrkfcGetAdapterAttributes2Func getAdapterAttributes2;
  ZrkfcCloseAdapterFunc closeAdapter;
  ZrkfcFreeLibraryFunc freeLibrary;
};

// Resolves the functions in their fixed order; the name of the first one
// missing, or null.
const char* ResolveExtension(void* library, ExtensionFunctions* functions) {
  fchba::Platform& platform = fchba::CurrentPlatform();
  struct {
    const char* name;
    void** slot;
  } const wanted[] = {
      {"ZRKFC_LoadLibrary", reinterpret_cast<void**>(&functions->loadLibrary)},
      {"ZRKFC_GetNumberOfAdapters", reinterpret_cast<void**>(&functions->getNumberOfAdapters)},
      {"ZRKFC_GetAdapterName", reinterpret_cast<void**>(&functions->getAdapterName)},
      {"ZRKFC_OpenAdapter", reinterpret_cast<void**>(&functions->openAdapter)},
      {"ZRKFC_GetAdapterAttributes2", reinterpret_cast<void**>(&functions->getAdapterAttributes2)},
      {"ZRKFC_CloseAdapter", reinterpret_cast<void**>(&functions->closeAdapter)},
      {"ZRKFC_FreeLibrary", reinterpret_cast<void**>(&functions->freeLibrary)},
  };
  // Resolves in table order and stops at the first missing name. Slots before it are filled and
  // later slots keep whatever they held.
  for (const auto& function : wanted) {
    *function.slot = platform.FindSymbol(library, function.name);
    if (*function.slot == nullptr) return function.name;
  }
  return nullptr;
}

// Walks the loaded library's adapters; the library is ready and is freed
// and closed by the caller.
int SearchByWwnn(const ExtensionFunctions& functions, const uint8_t (&nodeWwn)[8], char* name, uint32_t* subsystemIds,
                 uint8_t* pciBus, uint8_t* pciFunction, uint8_t* pciDomain, char* message) {
  // A zero or negative count skips the loop and reports no match.
  int32_t count = functions.getNumberOfAdapters();
  for (int32_t index = 0; index < count; ++index) {
    int32_t nameStatus = functions.getAdapterName(static_cast<HBA_UINT32>(index), name);
    // Assumes the name buffer holds kVendorNameSize bytes.
    name[kVendorNameSize - 1] = '\0';  // whatever the library wrote
    if (nameStatus != 0) {
      Write(message, "fail to get adapter number");
      return kAttributes2NameFailed;
    }
    HBA_HANDLE handle = functions.openAdapter(name);
    if (handle == 0) {
      Write(message, "fail to open adapter");
      return kAttributes2OpenFailed;
    }
    Attributes2Buffer buffer = {};
    int32_t status = functions.getAdapterAttributes2(handle, &buffer.record);
    // This adapter is closed before returning. Adapters handled earlier were already closed at the
    // end of their own iteration.
    if (status != 0) {
      functions.closeAdapter(handle);
      std::snprintf(message, kVendorMessageSize, "fail to read adapter attribs, adapterHandle 0x%x, retStatus 0x%x",
                    handle, static_cast<unsigned>(status));
      return kAttributes2ReadFailed;
    }
    bool match = SameWwn(buffer.record.attributes.NodeWWN, nodeWwn);
    // The outputs change only on a match. The fields are copied from the local buffer before the
    // adapter is closed.
    if (match) CopyExtendedFields(buffer.record, subsystemIds, pciBus, pciFunction, pciDomain);
    functions.closeAdapter(handle);
    if (match) return kAttributes2Found;
  }
  Write(message, "could not find WWNN match");
  return kAttributes2NoMatch;
}

}  // namespace

// Case-sensitive substring checks, tried in order, so a name containing both fragments gets the
// first row.
const VendorLibrary& VendorLibraryFor(const char* adapterName) {
  if (std::strstr(adapterName, "qlogic") != nullptr) return kVendorLibraries[0];
  if (std::strstr(adapterName, "Emulex") != nullptr) return kVendorLibraries[1];
  return kVendorLibraries[2];
}

bool MatchVendorLibrary(const char* adapterName, const char* libraryPath, void* libraryHandle, char* message,
                        int* failed) {
  const VendorLibrary& vendor = VendorLibraryFor(adapterName);
  // When the path is not this vendor's, nothing is written: failed, message and the stored
  // function all keep their values.
  if (std::strstr(libraryPath, vendor.libraryFragment) == nullptr) return false;
  if (libraryHandle == nullptr) {
    *failed = 1;
    Write(message, "libHandle is NULL; cannot dlsym");
    return true;
  }
  // A failed resolve leaves the stored function null, which drops any earlier success, but the
  // stored path still names the previous library.
  g_getAdapterAttributes2 = reinterpret_cast<ZrkfcGetAdapterAttributes2Func>(
      fchba::CurrentPlatform().FindSymbol(libraryHandle, "ZRKFC_GetAdapterAttributes2"));
  if (g_getAdapterAttributes2 == nullptr) {
    *failed = 1;
    Write(message, "unable to dlsym for ZRKFC_GetAdapterAttributes2");
  } else {
    *failed = 0;
    std::snprintf(g_attributes2Library, sizeof g_attributes2Library, "%s", libraryPath);
    Write(message, "dlsym for ZRKFC_GetAdapterAttributes2 success!");
  }
  return true;
}

int ReadAttributes2ByHandle(const uint8_t (&nodeWwn)[8], uint32_t* subsystemIds, uint8_t* pciBus, uint8_t* pciFunction,
                            uint8_t* pciDomain, char* message, HBA_HANDLE layerHandle) {
  // Keeps only the low 16 bits of the layer handle: for example, 0x00030005 becomes 0x0005.
  HBA_HANDLE vendorHandle = layerHandle & 0xFFFF;
  if (g_getAdapterAttributes2 == nullptr) {  // no resolve succeeded: nothing to call
    std::snprintf(message, kVendorMessageSize, "fail to read adapter attribs: handle used is 0x%x: retStatus is 0x%x",
                  vendorHandle, HBA_STATUS_ERROR_NOT_SUPPORTED);
    return kAttributes2ReadFailed;
  }
  Attributes2Buffer buffer = {};
  int32_t status;
  {
    fchba::VendorLibraryScope inside(g_attributes2Library);
    status = g_getAdapterAttributes2(vendorHandle, &buffer.record);
  }
  if (status != 0) {
    std::snprintf(message, kVendorMessageSize, "fail to read adapter attribs: handle used is 0x%x: retStatus is 0x%x",
                  vendorHandle, static_cast<unsigned>(status));
    return kAttributes2ReadFailed;
  }
  if (SameWwn(buffer.record.attributes.NodeWWN, nodeWwn)) {
    CopyExtendedFields(buffer.record, subsystemIds, pciBus, pciFunction, pciDomain);
    std::snprintf(message, kVendorMessageSize, "read adapter attribs Success! handle used is 0x%x", vendorHandle);
  }
  return kAttributes2Found;
}

int ReadAttributes2ByWwnn(const uint8_t (&nodeWwn)[8], char* name, uint32_t* subsystemIds, uint8_t* pciBus,
                          uint8_t* pciFunction, uint8_t* pciDomain, char* message) {
  // "pass" remains the message unless a failure below overwrites it.
  Write(message, "pass");
  fchba::Platform& platform = fchba::CurrentPlatform();
  const VendorLibrary& vendor = VendorLibraryFor(name);
  void* library = nullptr;
  const char* libraryPath = nullptr;
  // Each open attempt runs inside a scope named by the path being tried. The loop ends with
  // libraryPath at the first path that opened.
  for (const char* path : vendor.directPaths) {
    fchba::VendorLibraryScope inside(path);
    library = platform.OpenLibrary(path);
    libraryPath = path;
    if (library != nullptr) break;
  }
  if (library == nullptr) {
    Write(message, vendor.loadFailureText);
    return kAttributes2NoLibrary;
  }
  // Everything below calls into the library (or runs its unload code).
  fchba::VendorLibraryScope inside(libraryPath);

  ExtensionFunctions functions = {};
  if (const char* missing = ResolveExtension(library, &functions)) {
    // Only the library is closed here: no extension function has run yet.
    platform.CloseLibrary(library);
    std::snprintf(message, kVendorMessageSize, "unable to dlsym for %s", missing);
    return kAttributes2MissingFunction;
  }
  // A failed load skips freeLibrary and only closes the library.
  if (functions.loadLibrary() != 0) {
    platform.CloseLibrary(library);
    Write(message, "fail to load library");
    return kAttributes2LoadFailed;
  }
  int result = SearchByWwnn(functions, nodeWwn, name, subsystemIds, pciBus, pciFunction, pciDomain, message);
  // Frees and closes while the scope opened above is still active, so the library's unload code
  // also runs inside it.
  functions.freeLibrary();
  platform.CloseLibrary(library);
  return result;
}
