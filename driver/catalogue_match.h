// Matching an enumerated adapter against the catalogue: the adapter key
// made from its PCI identity and the catalogue devices that list it.
#pragma once

#include <string>
#include <vector>

#include "discovery/adapter_record.h"
#include "driver/reference_catalogue.h"

// The adapter's PCI and subsystem identifiers as the catalogue lists them:
// vvvv.dddd.ssss.ssss, shorter when a part is "N/A" (in any letter case).
std::wstring AdapterKey(const AdapterRecord& record);

// Index of the first device whose device_id equals the key, ignoring
// letter case; -1 when none does.
int FindCatalogueIndex(const std::vector<ReferenceDevice>& devices, const std::wstring& key);

// Index of the first device whose device_id contains the key, ignoring
// letter case (a-z); -1 when none does. An empty key never matches.
int FindCatalogueIndexContaining(const std::vector<ReferenceDevice>& devices, const std::wstring& key);
