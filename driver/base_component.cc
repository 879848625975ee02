#include "driver/base_component.h"

CBaseCmp::CBaseCmp() = default;

CBaseCmp::CBaseCmp(std::string logPath) : log(std::move(logPath)) {}

CBaseCmp::~CBaseCmp() = default;

std::wstring CBaseCmp::NormalizeVersion(std::wstring version) { return version; }

void CBaseCmp::BuildDeviceList() {}

int CBaseCmp::PrepareKit() { return 0; }

int CBaseCmp::Flash() { return 0; }

int CBaseCmp::SummarizeActions() const {
  int seen = kSummaryNone;
  for (const DiscoveredDevice& device : report.devices) {
    for (const FirmwareItem& item : device.fw_items) {
      if (item.action == L"downgrade") {
        seen |= kSummaryDowngrade;
      } else if (item.action == L"rewrite") {
        seen |= kSummaryRewrite;
      } else if (item.action == L"upgrade") {
        seen |= kSummaryUpgrade;
      }
    }
  }
  if (seen & kSummaryUpgrade) return kSummaryUpgrade;
  if (seen & kSummaryDowngrade) return kSummaryDowngrade;
  if (seen & kSummaryRewrite) return kSummaryRewrite;
  return kSummaryNone;
}

bool CBaseCmp::HasDevices() const { return !report.devices.empty(); }
