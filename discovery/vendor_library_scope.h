// Marks the stretches of discovery that run inside a vendor library, so
// that an enumeration run in a child process can tell its parent which
// library it was in when it crashed, ended the process or hung.
#pragma once

namespace fchba {

// Told the path of the library the program is about to call into, and
// null when it is back in its own code.
using VendorLibraryWatcher = void (*)(const char* libraryPath);

// Installs the watcher for the rest of the process (null: none).
void WatchVendorLibraries(VendorLibraryWatcher watcher);

// From construction to destruction the program is inside the library at
// `libraryPath` (loading, registering or calling it); scopes may nest.
class VendorLibraryScope {
 public:
  explicit VendorLibraryScope(const char* libraryPath);
  ~VendorLibraryScope();
  VendorLibraryScope(const VendorLibraryScope&) = delete;
  VendorLibraryScope& operator=(const VendorLibraryScope&) = delete;

 private:
  const char* enclosing_;
};

}  // namespace fchba
