/*
 * Tests ReferenceCatalogue::Load end to end against real files in a scratch folder. The
 * parameterised walk writes each case's XML as reference.xml, loads it, and compares every device
 * field and both paths. The separate tests cover loads that must fail, the default file name whose
 * existence is checked through the platform, external DTDs and entities that must stay unread, and
 * repeated loads that append.
 */
#include "driver/reference_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/text.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::ScratchFolder;

// Builds an expected record; fields not passed here stay empty, just as an unread element leaves
// them.
ReferenceDevice Device(std::wstring type, std::wstring deviceId, std::wstring bios = L"", std::wstring duration = L"") {
  ReferenceDevice device;
  device.type = std::move(type);
  device.device_id = std::move(deviceId);
  device.bios = std::move(bios);
  device.duration = std::move(duration);
  return device;
}

// A record with only the adapter key set.
ReferenceDevice DeviceId(std::wstring deviceId) { return Device(L"", std::move(deviceId)); }

// Each record is compared as one '|'-joined narrow string in the struct's field order, so a
// failing expectation prints all seven fields at once.
std::string Narrowed(const ReferenceDevice& d) {
  return Narrow(d.type + L"|" + d.device_id + L"|" + d.model + L"|" + d.firmware + L"|" + d.bios + L"|" + d.boot +
                L"|" + d.duration);
}

// One walk case: the XML text written to reference.xml, and the devices and paths it should yield.
struct CatalogueCase {
  const char* name;
  std::string xml;
  std::vector<ReferenceDevice> devices;
  std::wstring discoveryAppPath;
  std::wstring installerAppPath;
};

// Gives gtest the case name instead of a byte dump of the struct.
void PrintTo(const CatalogueCase& c, std::ostream* out) { *out << c.name; }

class CatalogueWalk : public ::testing::TestWithParam<CatalogueCase> {};

// Load must succeed in every case: each text is well-formed, even those whose content yields
// nothing.
TEST_P(CatalogueWalk, ReadsTheDevicesAndPaths) {
  const CatalogueCase& c = GetParam();
  ScratchFolder folder;
  folder.Write("reference.xml", c.xml);
  ReferenceCatalogue catalogue;
  ASSERT_TRUE(catalogue.Load(folder.Path("reference.xml")));
  // The count is asserted first so the field loop below never indexes past either vector.
  ASSERT_EQ(catalogue.devices.size(), c.devices.size());
  for (size_t i = 0; i < c.devices.size(); ++i) {
    EXPECT_EQ(Narrowed(catalogue.devices[i]), Narrowed(c.devices[i])) << "device " << i;
  }
  EXPECT_EQ(catalogue.discoveryAppPath, c.discoveryAppPath);
  EXPECT_EQ(catalogue.installerAppPath, c.installerAppPath);
}

// Every device child and both path elements, with whitespace text between them that the walk
// skips.
const char kFull[] =
    "<?xml version=\"1.0\"?>\n"
    "<tolvo_fchba_reference>\n"
    "  <discovery_app_path><![CDATA[./discover]]></discovery_app_path>\n"
    "  <installer_app_path><![CDATA[./orvaqlafwupdate]]></installer_app_path>\n"
    "  <devices>\n"
    "    <device>\n"
    "      <type value=\"Firmware\"/>\n"
    "      <device_id value=\"1077.2532.1077.0167\"/>\n"
    "      <model value=\"FC-MODEL-A\"/>\n"
    "      <firmware value=\"5.03.02\"/>\n"
    "      <bios value=\"2.02\"/>\n"
    "      <boot value=\"b1\"/>\n"
    "      <duration value=\"120\"/>\n"
    "    </device>\n"
    "  </devices>\n"
    "</tolvo_fchba_reference>\n";

ReferenceDevice FullDevice() {
  ReferenceDevice d = Device(L"Firmware", L"1077.2532.1077.0167", L"2.02", L"120");
  d.model = L"FC-MODEL-A";
  d.firmware = L"5.03.02";
  d.boot = L"b1";
  return d;
}

// The cases fix the walk's rules: only elements count, names are case-sensitive, values come only
// from a value attribute, a path comes only from a CDATA section that is the first child, a later
// element of a name overwrites an earlier one even when it has no value attribute, several devices
// elements append in file order, an unknown root yields nothing, and a root named devices is read
// as a devices list.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CatalogueWalk,
    ::testing::Values(
        CatalogueCase{"EveryField", kFull, {FullDevice()}, L"./discover", L"./orvaqlafwupdate"},
        CatalogueCase{"NoWhitespaceAnywhere",
                      "<tolvo_fchba_reference><devices><device><device_id value=\"a\"/></device></devices>"
                      "<installer_app_path><![CDATA[x]]></installer_app_path></tolvo_fchba_reference>",
                      {DeviceId(L"a")},
                      L"",
                      L"x"},
        CatalogueCase{"TwoDevicesElementsAppendInFileOrder",
                      "<tolvo_fchba_reference><devices><device><device_id value=\"1\"/></device>"
                      "<device><device_id value=\"2\"/></device></devices><other/>"
                      "<devices><device><device_id value=\"3\"/></device></devices></tolvo_fchba_reference>",
                      {DeviceId(L"1"), DeviceId(L"2"), DeviceId(L"3")},
                      L"",
                      L""},
        CatalogueCase{"ValueInContentIsNotTaken",
                      "<tolvo_fchba_reference><devices><device><device_id>1077.2532</device_id>"
                      "<bios value=\"\"/></device></devices></tolvo_fchba_reference>",
                      {DeviceId(L"")},
                      L"",
                      L""},
        CatalogueCase{"LaterElementOfTheSameNameWins",
                      "<tolvo_fchba_reference><devices><device><bios value=\"1\"/><bios value=\"2\"/>"
                      "<type value=\"t\"/><type/></device></devices></tolvo_fchba_reference>",
                      {Device(L"", L"", L"2")},
                      L"",
                      L""},
        CatalogueCase{"NamesAreCaseSensitive",
                      "<tolvo_fchba_reference><DEVICES><device><device_id value=\"x\"/></device></DEVICES>"
                      "<devices><Device><device_id value=\"y\"/></Device><device><Bios value=\"1\"/>"
                      "<bios Value=\"2\"/></device></devices></tolvo_fchba_reference>",
                      {DeviceId(L"")},
                      L"",
                      L""},
        CatalogueCase{"CommentBeforeTheRootIsSkipped",
                      "<!-- catalogue --><tolvo_fchba_reference><devices><device><type value=\"t\"/>"
                      "</device></devices></tolvo_fchba_reference>",
                      {Device(L"t", L"")},
                      L"",
                      L""},
        CatalogueCase{"RootNamedDevicesIsReadAsDevices",
                      "<devices><device><device_id value=\"1077.0167\"/></device></devices>",
                      {DeviceId(L"1077.0167")},
                      L"",
                      L""},
        CatalogueCase{"UnknownRootGivesAnEmptyCatalogue",
                      "<catalogue><devices><device><device_id value=\"x\"/></device></devices></catalogue>",
                      {},
                      L"",
                      L""},
        CatalogueCase{"RootWithoutChildren", "<tolvo_fchba_reference/>", {}, L"", L""},
        CatalogueCase{"PathAfterWhitespaceOrAsTextIsNotTaken",
                      "<tolvo_fchba_reference><discovery_app_path> <![CDATA[a]]></discovery_app_path>"
                      "<installer_app_path>b</installer_app_path></tolvo_fchba_reference>",
                      {},
                      L"",
                      L""},
        CatalogueCase{"LaterPathElementWins",
                      "<tolvo_fchba_reference><discovery_app_path><![CDATA[a]]></discovery_app_path>"
                      "<discovery_app_path><![CDATA[b]]></discovery_app_path></tolvo_fchba_reference>",
                      {},
                      L"b",
                      L""},
        CatalogueCase{"OtherAttributesAndNodesAreIgnored",
                      "<?xml version=\"1.0\"?><?devices x?><tolvo_fchba_reference><!-- c --><?pi?>"
                      "<devices>text<device kind=\"k\"><x/><type other=\"o\" value=\"v\"/></device>"
                      "</devices></tolvo_fchba_reference>",
                      {Device(L"v", L"")},
                      L"",
                      L""},
        // The document type declaration carries the root's name; it is not
        // the root and must not hide it.
        CatalogueCase{"DocumentTypeDeclarationIsNotTheRoot",
                      "<!DOCTYPE tolvo_fchba_reference [<!ELEMENT devices ANY>]>"
                      "<tolvo_fchba_reference><devices><device><device_id value=\"d\"/></device></devices>"
                      "</tolvo_fchba_reference>",
                      {DeviceId(L"d")},
                      L"",
                      L""},
        CatalogueCase{"PredefinedAndCharacterReferencesAreResolved",
                      "<tolvo_fchba_reference><devices><device><model value=\"A&amp;B &quot;&#x41;&#66;&lt;\"/>"
                      "</device></devices></tolvo_fchba_reference>",
                      {[] {
                        // The parser resolves &amp;, &quot;, &lt; and the character references
                        // &#x41; and &#66; into the attribute value, giving A&B "AB<.
                        ReferenceDevice d;
                        d.model = L"A&B \"AB<";
                        return d;
                      }()},
                      L"",
                      L""},
        // Declared entities are never expanded, however deeply they nest.
        CatalogueCase{"DeclaredEntitiesStayAsWritten",
                      "<!DOCTYPE tolvo_fchba_reference [<!ENTITY a \"1234567890\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                      "<tolvo_fchba_reference><devices><device><model value=\"x&c;y\"/><bios value=\"&a;\"/>"
                      "</device></devices></tolvo_fchba_reference>",
                      {[] {
                        // Expanded, c would be 8 copies of b, each 10 copies of the 10-character
                        // a, so 800 characters; instead the values keep the references exactly as
                        // written.
                        ReferenceDevice d;
                        d.model = L"x&c;y";
                        d.bios = L"&a;";
                        return d;
                      }()},
                      L"",
                      L""},
        CatalogueCase{"NonAsciiIsWidenedByteByByte",
                      "<tolvo_fchba_reference><devices><device><model value=\"caf\xC3\xA9\"/></device>"
                      "</devices></tolvo_fchba_reference>",
                      {[] {
                        // The expected value goes through the same Widen call on the same UTF-8
                        // bytes, so the test ties the catalogue to whatever Widen makes of them.
                        ReferenceDevice d;
                        d.model = Widen("caf\xC3\xA9");
                        return d;
                      }()},
                      L"",
                      L""}),
    [](const ::testing::TestParamInfo<CatalogueCase>& info) { return std::string(info.param.name); });

// Load returns false in each case: missing.xml and folder.xml fail the platform's regular-file
// test, while the empty, unbalanced and undeclared-entity texts make the parser return no
// document.
TEST(CatalogueLoad, FailsOnMissingEmptyMalformedOrFolder) {
  ScratchFolder folder;
  folder.Write("empty.xml", "");
  folder.Write("malformed.xml", "<tolvo_fchba_reference><devices></tolvo_fchba_reference>");
  folder.Write("undeclared.xml", "<tolvo_fchba_reference><x value=\"&nope;\"/></tolvo_fchba_reference>");
  std::filesystem::create_directory(folder.Path("folder.xml"));
  for (const char* name : {"missing.xml", "empty.xml", "malformed.xml", "undeclared.xml", "folder.xml"}) {
    ReferenceCatalogue catalogue;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(catalogue.Load(folder.Path(name))) << name;
    ::testing::internal::GetCapturedStderr();
    // A failed load adds nothing to the catalogue.
    EXPECT_TRUE(catalogue.devices.empty()) << name;
  }
}

// The real file exists on disk, yet while the fake platform does not list it Load returns false:
// the existence test goes through the platform, and only after it passes is the file parsed from
// the working folder.
TEST(CatalogueLoad, ReadsReferenceXmlInTheWorkingFolderAfterAnExistenceTest) {
  ScratchFolder folder;
  // Load without a name opens the relative reference.xml, so the scratch folder must become the
  // working folder.
  folder.Enter();
  folder.Write("reference.xml", kFull);
  fchba::testing::FakePlatform platform;
  fchba::ScopedPlatform scoped(platform);
  ReferenceCatalogue absent;
  EXPECT_FALSE(absent.Load()) << "the file is not there as far as the platform says";
  platform.AddPath("reference.xml");
  ReferenceCatalogue present;
  ASSERT_TRUE(present.Load());
  ASSERT_EQ(present.devices.size(), 1u);
  EXPECT_EQ(Narrowed(present.devices[0]), Narrowed(FullDevice()));
}

TEST(CatalogueLoad, NeverReadsExternalEntitiesOrDocumentTypes) {
  ScratchFolder folder;
  folder.Write("secret.txt", "SECRET");
  folder.Write("types.dtd", "<!ENTITY leak \"SECRET\">");
  // The document type names an external DTD that declares leak, and the internal subset declares
  // an external entity ext that points at secret.txt.
  std::string xml = "<!DOCTYPE tolvo_fchba_reference SYSTEM \"" + folder.Path("types.dtd") +
                    "\" [<!ENTITY ext SYSTEM \"" + folder.Path("secret.txt") +
                    "\">]><tolvo_fchba_reference><devices><device><model value=\"m\"/></device></devices>"
                    "<installer_app_path><![CDATA[&ext;]]></installer_app_path></tolvo_fchba_reference>";
  folder.Write("reference.xml", xml);
  ReferenceCatalogue catalogue;
  ASSERT_TRUE(catalogue.Load(folder.Path("reference.xml")));
  ASSERT_EQ(catalogue.devices.size(), 1u);
  // The device still loads, because the external DTD is not fetched and nothing it declares is
  // needed.
  EXPECT_EQ(catalogue.devices[0].model, L"m");
  // Inside CDATA, &ext; is plain text, so the path keeps the reference literally rather than the
  // file's contents.
  EXPECT_EQ(catalogue.installerAppPath, L"&ext;");
}

// Load never clears devices, so loading the one-device file twice leaves two records.
TEST(CatalogueLoad, AppendsOnASecondLoad) {
  ScratchFolder folder;
  folder.Write("reference.xml", kFull);
  ReferenceCatalogue catalogue;
  ASSERT_TRUE(catalogue.Load(folder.Path("reference.xml")));
  ASSERT_TRUE(catalogue.Load(folder.Path("reference.xml")));
  EXPECT_EQ(catalogue.devices.size(), 2u);
}

}  // namespace
