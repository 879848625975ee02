// Matching an adapter against the catalogue (see catalogue_match.h).
#include "driver/catalogue_match.h"

#include <strings.h>

#include <cwchar>

#include "discovery/bounded_text.h"
#include "driver/text.h"

std::wstring AdapterKey(const AdapterRecord& record) {
  // The record's texts are fixed-size buffers filled from untrusted
  // libraries: FieldText never reads past their end.
  std::string digits;
  for (const std::string& part : {FieldText(record.pciIdText), FieldText(record.subsystemIdText)}) {
    if (strcasecmp(part.c_str(), "N/A") != 0) digits += part;
  }
  // A dot between groups of four, none at the end.
  std::string key;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i % 4 == 0) key += '.';
    key += digits[i];
  }
  return Widen(key);
}

int FindCatalogueIndex(const std::vector<ReferenceDevice>& devices, const std::wstring& key) {
  for (size_t i = 0; i < devices.size(); ++i) {
    if (wcscasecmp(devices[i].device_id.c_str(), key.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

int FindCatalogueIndexContaining(const std::vector<ReferenceDevice>& devices, const std::wstring& key) {
  // Every text contains the empty one: an adapter with no identity at all
  // must not be taken for the first catalogue device.
  if (key.empty()) return -1;
  std::wstring upperKey = UpperCase(key);
  for (size_t i = 0; i < devices.size(); ++i) {
    if (UpperCase(devices[i].device_id).find(upperKey) != std::wstring::npos) return static_cast<int>(i);
  }
  return -1;
}
