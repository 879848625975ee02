/*
 * Finds adapters and matches them to the catalogue. Discover enumerates the adapters, resets the
 * report's header fields from the first catalogue device, then builds the device list.
 * MakeAdapterKey turns one adapter record into a dotted key, and FindReferenceIndex looks that
 * kind of key up among the catalogue devices.
 */
#include <strings.h>

#include <cstring>
#include <cwchar>

#include "driver/base_component.h"
#include "driver/text.h"

bool CBaseCmp::Discover() {
  // Both failure paths return before the report is touched, and BuildDeviceList is not called.
  if (adapters.EnumerateAdapters() == 0) {
    log.Write("ERROR! : Adapter discovery failed: ").Write(adapters.failedLibrary()).Write("\n");
    return false;
  }
  if (adapters.Count() == 0) {
    log.Write("WARNING! : No supported adapters found.\n");
    return false;
  }
  // Only the first catalogue device's type is used. An empty catalogue leaves the type empty, and
  // discovery still succeeds.
  report.type = catalogue.devices.empty() ? std::wstring() : catalogue.devices.front().type;
  report.alt_name.clear();
  report.version.clear();
  report.takes_effect.clear();
  BuildDeviceList();
  return true;
}

namespace {

// The record's texts are fixed-size buffers filled from untrusted
// libraries: never read past their end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

std::wstring CBaseCmp::MakeAdapterKey(int index) const {
  // An out-of-range index, negative or not, yields an empty key instead of reading a record.
  if (index < 0 || static_cast<size_t>(index) >= adapters.Count()) return std::wstring();
  const AdapterRecord& record = adapters.At(static_cast<size_t>(index));
  std::string digits;
  for (const std::string& part : {FieldText(record.pciIdText), FieldText(record.subsystemIdText)}) {
    // A part reading "N/A" in any letter case is dropped. For example, "N/A" with "10770167" gives
    // "1077.0167".
    if (strcasecmp(part.c_str(), "N/A") != 0) digits += part;
  }
  // A dot between groups of four, none at the end.
  std::string key;
  for (size_t i = 0; i < digits.size(); ++i) {
    // For example, "10772" becomes "1077.2": a dot goes before digits 4, 8 and so on, never after
    // the last one.
    if (i > 0 && i % 4 == 0) key += '.';
    key += digits[i];
  }
  return Widen(key);
}

int CBaseCmp::FindReferenceIndex(std::wstring key) {
  for (size_t i = 0; i < catalogue.devices.size(); ++i) {
    // Letter case is ignored and the first match wins. An empty key matches a device whose id is
    // empty.
    if (wcscasecmp(catalogue.devices[i].device_id.c_str(), key.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}
