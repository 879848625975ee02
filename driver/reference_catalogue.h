// The reference catalogue: which adapter models this package supports and
// which versions it carries for them, read from reference.xml in the
// current folder.
#pragma once

#include <string>
#include <vector>

struct ReferenceDevice {
  std::wstring type;
  std::wstring device_id;  // the adapter key or keys of the model
  std::wstring model;
  std::wstring firmware;
  std::wstring bios;
  std::wstring boot;
  std::wstring duration;
};

class ReferenceCatalogue {
 public:
  // Reads "reference.xml" in the current folder. False when the file is
  // missing or not well-formed; the parser reports why on standard error.
  bool Load();
  // The same for another file.
  bool Load(const std::string& fileName);

  std::wstring discoveryAppPath;
  std::wstring installerAppPath;
  std::vector<ReferenceDevice> devices;  // in file order
};
