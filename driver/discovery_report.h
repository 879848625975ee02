// What discovery produces and the self-discovery report is written from.
#pragma once

#include <string>
#include <vector>

// One firmware image on a discovered device.
struct FirmwareItem {
  std::wstring type;  // such as "Boot BIOS ROM" or "Firmware"
  std::wstring firmware_id;
  std::wstring version;         // offered by the catalogue
  std::wstring active_version;  // carried by the adapter now
  std::wstring action;          // "upgrade", "downgrade", "rewrite" or "unknown"
  std::wstring duration;
  std::wstring message;
  std::wstring shared;  // "no" or empty
};

// One adapter that matched the catalogue.
struct DiscoveredDevice {
  std::wstring device_id;
  std::wstring product_id;
  std::wstring busnumber;
  std::wstring reserved;  // not written to the report
  std::wstring funcnumber;
  std::vector<FirmwareItem> fw_items;
  // Which of the run's enumerated adapters this is (an index into the run
  // record's adapters), -1 when not told; not written to the report.
  int adapterIndex = -1;
};

struct DiscoveryReport {
  std::wstring osTag;  // "rhel4".."rhel6", "sles10", "sles11" or empty; not written
  std::wstring type;
  std::wstring alt_name;
  std::wstring version;
  std::wstring takes_effect;
  std::vector<DiscoveredDevice> devices;
};
