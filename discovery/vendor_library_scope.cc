/*
 * Keeps the path of the vendor library currently entered in a global and passes every change to
 * the installed watcher. Each scope saves the enclosing path and restores it on destruction, so
 * nested scopes unwind in order.
 */
#include "discovery/vendor_library_scope.h"

namespace fchba {
namespace {

VendorLibraryWatcher g_watcher = nullptr;
const char* g_current = nullptr;

void Tell(const char* libraryPath) {
  g_current = libraryPath;
  if (g_watcher != nullptr) g_watcher(libraryPath);
}

}  // namespace

void WatchVendorLibraries(VendorLibraryWatcher watcher) { g_watcher = watcher; }

VendorLibraryScope::VendorLibraryScope(const char* libraryPath) : enclosing_(g_current) { Tell(libraryPath); }

VendorLibraryScope::~VendorLibraryScope() { Tell(enclosing_); }

}  // namespace fchba
