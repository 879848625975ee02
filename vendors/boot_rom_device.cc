/*
 * Builds the boot ROM part of a component's report. Each adapter's key is looked up in the
 * catalogue, and each match becomes a DiscoveredDevice carrying one Boot BIOS ROM item. The
 * adapter's text fields go through RecordText, which bounds them by their array size before
 * widening.
 */
#include "vendors/boot_rom_device.h"

#include <string>

#include "discovery/bounded_text.h"
#include "driver/text.h"
#include "driver/versions.h"

namespace {

// Record fields come from vendor libraries and may fill their whole buffer
// without a terminator: FieldText never reads past the field.
template <size_t N>
std::wstring RecordText(const char (&field)[N]) {
  return WidenMultibyte(FieldText(field));
}

}  // namespace

void AppendBootRomDevices(CBaseCmp& component, DeviceIdSource idSource) {
  const std::vector<ReferenceDevice>& catalogue = component.catalogue.devices;
  for (size_t i = 0; i < component.adapters.Count(); ++i) {
    std::wstring key = component.MakeAdapterKey(static_cast<int>(i));
    int index = component.FindReferenceIndex(key);
    // A negative or out-of-range index skips the adapter, so the report holds only matched
    // adapters, in enumeration order.
    if (index < 0 || static_cast<size_t>(index) >= catalogue.size()) continue;
    const ReferenceDevice& offered = catalogue[static_cast<size_t>(index)];
    const AdapterRecord& adapter = component.adapters.At(i);

    DiscoveredDevice device;
    // kCatalogue stores the whole catalogue entry, which may list several ids separated by spaces.
    device.device_id = idSource == DeviceIdSource::kCatalogue ? offered.device_id : key;
    device.product_id = RecordText(adapter.model);
    device.adapterIndex = static_cast<int>(i);

    FirmwareItem item;
    item.type = L"Boot BIOS ROM";
    item.version = offered.bios;
    // Normalizing the active version first makes the comparison see both versions in the
    // catalogue's form.
    item.active_version = component.NormalizeVersion(RecordText(adapter.optionRomVersion));
    item.action = ActionForComparison(component.CompareVersions(item.version, item.active_version));
    item.duration = offered.duration;
    item.shared = L"no";

    device.fw_items.push_back(std::move(item));
    component.report.devices.push_back(std::move(device));
  }
}
