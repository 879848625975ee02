// The Emulex kit's query output from untrusted bytes: the component's
// discovery reads it line by line and builds the device list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "tests/support/fake_emulex_kit.h"
#include "tests/support/fake_platform.h"
#include "vendors/emulex_component.h"

namespace {

// A catalogue entry with fixed versions, so only its device_id decides whether a discovered
// adapter matches it.
ReferenceDevice Listed(const wchar_t* deviceId) {
  ReferenceDevice device;
  device.device_id = deviceId;
  device.model = L"MODEL";
  device.firmware = L"2.00";
  device.bios = L"5.03";
  return device;
}

// vvvv.dddd.ssss.ssss: four groups of four word characters.
bool IsAdapterKey(const std::wstring& key) {
  // 19 characters is four groups of four plus three dots; i % 5 == 4 puts the dots at positions 4,
  // 9 and 14.
  if (key.size() != 19) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    bool dot = i % 5 == 4;
    if (dot != (key[i] == L'.')) return false;
    if (!dot && !(std::iswalnum(static_cast<wint_t>(key[i])) || key[i] == L'_')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fchba::testing::FakePlatform platform;
  fchba::testing::AddFakeEmulexKit(platform);
  // The kit's query command answers with the fuzz input, so discovery parses arbitrary bytes.
  platform.SetCaptureOutput(fchba::testing::kFakeKitQuery, std::string(reinterpret_cast<const char*>(data), size));
  fchba::ScopedPlatform scoped(platform);

  EmulexComp::CComponent component("/dev/null");
  component.log.quiet = true;
  // One upper-case, one lower-case and one all-digit key, so matching is tried against each form.
  component.catalogue.devices = {Listed(L"10DF.F100.10DF.F100"), Listed(L"19a2.0714.10df.e602"),
                                 Listed(L"0001.0002.0003.0004")};
  // Discovery must succeed whatever the query printed; each adapter it reports must have a
  // well-formed key found in the catalogue, exactly two firmware items, and one of the three
  // actions.
  if (!component.Discover()) std::abort();
  for (const DiscoveredDevice& device : component.report.devices) {
    if (!IsAdapterKey(device.device_id) || component.FindReferenceIndex(device.device_id) < 0) std::abort();
    if (device.fw_items.size() != 2) std::abort();
    for (const FirmwareItem& item : device.fw_items) {
      if (item.action != L"upgrade" && item.action != L"downgrade" && item.action != L"rewrite") std::abort();
    }
  }
  return 0;
}
