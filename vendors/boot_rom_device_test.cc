/*
 * Tests AppendBootRomDevices through the BuildDeviceList of the QLogic and Brocade components.
 * Each test fills a component's catalogue and adapter list, keeps the log in a scratch folder,
 * builds the list and compares the report with expected rows. The QLogic rows carry the
 * catalogue's device_id and the Brocade rows the adapter key. Adapter and Offered make the inputs,
 * and ExpectDevices checks every field, including those the builder leaves empty.
 */
#include "vendors/boot_rom_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "driver/text.h"
#include "tests/support/test_support.h"
#include "vendors/brocade_component.h"
#include "vendors/qlogic_component.h"

namespace {

using fchba::testing::ScratchFolder;

std::unique_ptr<AdapterRecord> Adapter(const char* pciId, const char* subsystemId, const char* model,
                                       const char* optionRom) {
  auto record = std::make_unique<AdapterRecord>();
  // Zeroing first terminates every field that is not copied; strcpy requires each text to fit its
  // field.
  std::memset(record.get(), 0, sizeof *record);
  std::strcpy(record->pciIdText, pciId);
  std::strcpy(record->subsystemIdText, subsystemId);
  std::strcpy(record->model, model);
  std::strcpy(record->optionRomVersion, optionRom);
  return record;
}

ReferenceDevice Offered(const wchar_t* deviceId, const wchar_t* bios, const wchar_t* duration) {
  ReferenceDevice device;
  device.type = L"Firmware";
  device.device_id = deviceId;
  device.bios = bios;
  device.duration = duration;
  device.firmware = L"9.9.9";  // the boot ROM item never offers the firmware
  return device;
}

struct Expected {
  const wchar_t* deviceId;
  const wchar_t* model;
  const wchar_t* offered;
  const wchar_t* active;
  const wchar_t* action;
  const wchar_t* duration;
};

void ExpectDevices(const CBaseCmp& component, const std::vector<Expected>& expected) {
  // ASSERT stops the test before indexing past a short report, and SCOPED_TRACE names the device
  // that failed.
  ASSERT_EQ(component.report.devices.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "device " << i);
    const DiscoveredDevice& device = component.report.devices[i];
    EXPECT_EQ(device.device_id, expected[i].deviceId);
    EXPECT_EQ(device.product_id, expected[i].model);
    // Fields the builder never sets must stay empty.
    EXPECT_EQ(device.busnumber, L"");
    EXPECT_EQ(device.reserved, L"");
    EXPECT_EQ(device.funcnumber, L"");
    ASSERT_EQ(device.fw_items.size(), 1u);
    const FirmwareItem& item = device.fw_items[0];
    EXPECT_EQ(item.type, L"Boot BIOS ROM");
    EXPECT_EQ(item.firmware_id, L"");
    EXPECT_EQ(item.version, expected[i].offered);
    EXPECT_EQ(item.active_version, expected[i].active);
    EXPECT_EQ(item.action, expected[i].action);
    EXPECT_EQ(item.duration, expected[i].duration);
    EXPECT_EQ(item.message, L"");
    EXPECT_EQ(item.shared, L"no");
  }
}

TEST(QLogicDeviceList, OneBootRomDevicePerMatchedAdapterUnderTheCatalogueDeviceId) {
  ScratchFolder folder;
  QLogicComp::CComponent component(folder.Path("log"));
  component.catalogue.devices = {Offered(L"1077.2532.1077.0167", L"2.02", L"120"),
                                 Offered(L"1077.2A10.1077.0138 1077.2A10.1077.0139", L"1.90", L"90")};
  component.adapters.Append(Adapter("10772532", "10770167", "QX2100", "v.2.00 (x86)"));
  // Skipped as unlisted, so five adapters yield four devices.
  component.adapters.Append(Adapter("1077ffff", "1077ffff", "UNKNOWN", "1.00"));  // not listed
  component.adapters.Append(Adapter("10772a10", "10770139", "QX2200", "1.90"));
  component.adapters.Append(Adapter("N/A", "10770138", "QX2210", "v.2.10"));
  component.adapters.Append(Adapter("10772532", "10770167", "QX2100", "2.02"));
  component.BuildDeviceList();
  const wchar_t* kList = L"1077.2A10.1077.0138 1077.2A10.1077.0139";
  // The second and third adapters match different ids of one space-separated entry, and both store
  // that whole entry. "v.2.00 (x86)" normalizes to 2.00, below the offered 2.02, which gives
  // upgrade; "v.2.10" becomes 2.10, above 1.90, which gives downgrade.
  ExpectDevices(component, {
                               {L"1077.2532.1077.0167", L"QX2100", L"2.02", L"2.00", L"upgrade", L"120"},
                               {kList, L"QX2200", L"1.90", L"1.90", L"rewrite", L"90"},
                               {kList, L"QX2210", L"1.90", L"2.10", L"downgrade", L"90"},
                               {L"1077.2532.1077.0167", L"QX2100", L"2.02", L"2.02", L"rewrite", L"120"},
                           });
}

TEST(BrocadeDeviceList, StoresTheAdapterKeyAndMatchesOnlyWholeDeviceIds) {
  ScratchFolder folder;
  BrocadeComp::CComponent component(folder.Path("log"));
  component.catalogue.devices = {Offered(L"1def.0013.1def.0014 1def.0017.1def.0014", L"3.2.0.0", L"60"),
                                 Offered(L"1def.0013.1def.0014", L"3.2.0.0", L"300")};
  // Its key equals one id inside the first entry's list, yet no device is expected, so a Brocade
  // key must equal a whole device_id.
  component.adapters.Append(Adapter("1def0017", "1def0014", "BX-500", "3.1.0.0"));  // only contained
  component.adapters.Append(Adapter("1def0013", "1def0014", "BX-400", "BIOS 3.1.0.0 built 7"));
  component.BuildDeviceList();
  ExpectDevices(component, {{L"1def.0013.1def.0014", L"BX-400", L"3.2.0.0", L"3.1.0.0", L"upgrade", L"300"}});
}

TEST(BrocadeDeviceList, ALowerCaseKeyMatchesAnUpperCaseDeviceIdAndIsStoredAsItIs) {
  ScratchFolder folder;
  BrocadeComp::CComponent component(folder.Path("log"));
  component.catalogue.devices = {Offered(L"1def.001A.1def.00BC", L"3.2.0.0", L"60")};
  component.adapters.Append(Adapter("1def001a", "1def00bc", "BX-300", "3.2.0.0"));
  component.BuildDeviceList();
  // The match ignores case, but the stored id keeps the adapter's lower-case key; equal versions
  // give rewrite.
  ExpectDevices(component, {{L"1def.001a.1def.00bc", L"BX-300", L"3.2.0.0", L"3.2.0.0", L"rewrite", L"60"}});
}

TEST(BootRomDevices, NeverReadPastUnterminatedModelAndVersionFields) {
  ScratchFolder folder;
  QLogicComp::CComponent component(folder.Path("log"));
  component.catalogue.devices = {Offered(L"1077.2532.1077.0167", L"2.02", L"120")};
  auto adapter = Adapter("10772532", "10770167", "", "");
  // Both fields are filled to their end without a terminator, so only their 256 bytes may be read
  // and the H's of the next field must never appear.
  std::memset(adapter->model, 'M', sizeof adapter->model);
  std::memset(adapter->optionRomVersion, '7', sizeof adapter->optionRomVersion);
  std::memset(adapter->hardwareVersion, 'H', sizeof adapter->hardwareVersion);  // the field after both
  component.adapters.Append(std::move(adapter));
  component.BuildDeviceList();
  ASSERT_EQ(component.report.devices.size(), 1u);
  EXPECT_EQ(component.report.devices[0].product_id, std::wstring(256, L'M'));
  EXPECT_EQ(component.report.devices[0].fw_items[0].active_version, std::wstring(256, L'7'));
  // 256 sevens compare above the offered 2.02, which gives downgrade.
  EXPECT_EQ(component.report.devices[0].fw_items[0].action, L"downgrade");
}

TEST(BootRomDevices, AModelThatIsNotUtf8IsKeptByteForByte) {
  ScratchFolder folder;
  BrocadeComp::CComponent component(folder.Path("log"));
  component.catalogue.devices = {Offered(L"1def.0013.1def.0014", L"3.2.0.0", L"60")};
  // These bytes are not valid UTF-8; widening and then narrowing must give them back unchanged.
  component.adapters.Append(Adapter("1def0013", "1def0014", "BX\xe9\xff", "3.2.0.0"));
  component.BuildDeviceList();
  ASSERT_EQ(component.report.devices.size(), 1u);
  EXPECT_EQ(Narrow(component.report.devices[0].product_id), "BX\xe9\xff");
}

}  // namespace
