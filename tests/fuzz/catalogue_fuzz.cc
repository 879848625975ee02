// reference.xml from untrusted bytes: the catalogue loads it from a file,
// as a run does, and every value it read is used.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/reference_catalogue.h"

namespace {

// One file per process, rewritten for every input.
const std::string& CataloguePath() {
  static const std::string path = [] {
    char folder[] = "/tmp/fchba-fuzz-catalogue-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    return std::string(folder) + "/reference.xml";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = CataloguePath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ReferenceCatalogue catalogue;
  if (!catalogue.Load(path)) return 0;
  size_t total = catalogue.discoveryAppPath.size() + catalogue.installerAppPath.size();
  for (const ReferenceDevice& device : catalogue.devices) {
    for (const std::wstring* field : {&device.type, &device.device_id, &device.model, &device.firmware, &device.bios,
                                      &device.boot, &device.duration}) {
      total += field->size();
    }
  }
  // Entities stay as written, so only the conversion of a declared encoding
  // to UTF-8 can make what is read longer than the file: one input byte of a
  // single-byte encoding (or half a UTF-16 unit) gives at most three bytes.
  if (total > 3 * size) std::abort();
  return 0;
}
