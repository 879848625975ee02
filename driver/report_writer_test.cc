/*
 * Tests that the discovery report is written correctly. Each test fills the report of a
 * LoggedComponent, points its outputPath into a ScratchFolder and calls WriteDiscoveryXml. The
 * parameterised cases compare the file byte for byte with a golden file under driver/testdata.
 * Further tests parse the file back with libxml and check values that must survive or be repaired.
 * The remaining tests check failing paths, paths taken literally rather than as URIs or "-", and
 * that an older, longer file is fully replaced.
 */
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/reference_catalogue.h"
#include "driver/text.h"
#include "driver/xml_value.h"
#include "tests/support/test_support.h"

namespace {

using fchba::testing::LoggedComponent;
using fchba::testing::ScratchFolder;

// The golden file is found through FCHBA_SOURCE_DIR, so the result does not depend on the
// directory the test runs in.
std::string Expected(const std::string& name) {
  return ScratchFolder::ReadFile(std::string(FCHBA_SOURCE_DIR) + "/driver/testdata/" + name);
}

// Only four fields vary. Duration and shared are fixed, and firmware_id and message stay empty, so
// the golden files also show that empty fields still appear as elements with an empty value
// attribute.
FirmwareItem Item(std::wstring type, std::wstring version, std::wstring active, std::wstring action) {
  FirmwareItem item;
  item.type = std::move(type);
  item.version = std::move(version);
  item.active_version = std::move(active);
  item.action = std::move(action);
  item.duration = L"120";
  item.shared = L"no";
  return item;
}

// With only the type set, every other root value is written empty and the devices element has no
// children.
void NoDevices(DiscoveryReport& report) { report.type = L"Firmware"; }

void TwoDevicesWithTwoItems(DiscoveryReport& report) {
  report.type = L"Firmware";
  report.alt_name = L"alt";
  report.version = L"9.9.9.9";  // never the root's version attribute
  report.takes_effect = L"reboot";
  DiscoveredDevice first;
  first.device_id = L"10DF.F100.10DF.F100";
  first.product_id = L"FC-MODEL-B";
  // The writer never emits this field, so the golden file proves it stays out of the report.
  first.reserved = L"not written";
  // Both items go to the first device in this order, and the writer keeps vector order, so the
  // golden file pins that order.
  first.fw_items.push_back(Item(L"Firmware", L"2.01a12", L"2.00a4", L"upgrade"));
  first.fw_items.push_back(Item(L"Boot BIOS ROM", L"5.12a1", L"5.12a1", L"rewrite"));
  DiscoveredDevice second;
  second.device_id = L"1077.2532.1077.0167";
  second.product_id = L"FC-MODEL-A";
  // Only the second device has bus and function numbers, so one report covers both filled and
  // empty values.
  second.busnumber = L"5";
  second.funcnumber = L"1";
  // An empty active version must still be written as an empty attribute.
  second.fw_items.push_back(Item(L"Boot BIOS ROM", L"2.02", L"", L"unknown"));
  report.devices = {first, second};
}

// Fills texts that need escaping inside an attribute. A literal "&amp;" must come back as those
// five characters, not as a decoded ampersand. XML parsers turn raw tab, CR and LF in attribute
// values into spaces, so those characters survive only when written as references.
void Escaping(DiscoveryReport& report) {
  report.type = L"A&B <\"x\"> 'q'";
  report.alt_name = L"tab\there\r\nline";
  report.version = Widen("caf\xC3\xA9");  // UTF-8 bytes, widened byte by byte
  DiscoveredDevice device;
  device.device_id = L"&amp;";
  device.product_id = L"]]>";
  report.devices = {device};
}

// Adapter and tool texts need not be UTF-8 and may hold control bytes.
void UntrustedBytes(DiscoveryReport& report) {
  // The explicit length of 19 is required because the literal contains a NUL, which would
  // otherwise end the string. The literal is split into pieces so that a hex escape cannot absorb
  // the letter that follows it.
  report.type =
      Widen(std::string("a\x01"
                        "b\xC3\xA9"
                        "c\xE9"
                        "d\0"
                        "\xED\xA0\x80"
                        "\xEF\xBF\xBE"
                        "\xF0\x9F\x98\x80",
                        19));
  report.alt_name = Widen("\xC3");  // a sequence cut short
}

// Each case has a name used for the test name and for printing, a function that fills the report,
// and the golden file name under driver/testdata.
struct ReportCase {
  const char* name;
  std::function<void(DiscoveryReport&)> fill;
  const char* expectedFile;
};

// Lets gtest print a case by its name instead of dumping the bytes of a struct that holds a
// std::function.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class ReportWriter : public ::testing::TestWithParam<ReportCase> {};

// Asserts the write succeeded first, so a failure is not reported as a mismatch against an empty
// file.
TEST_P(ReportWriter, WritesTheReportByteForByte) {
  ScratchFolder folder;
  LoggedComponent component(folder.Path("log"));
  GetParam().fill(component.report);
  component.outputPath = folder.Path("report.xml");
  ASSERT_TRUE(component.WriteDiscoveryXml());
  EXPECT_EQ(folder.Read("report.xml"), Expected(GetParam().expectedFile));
}

// The name generator uses each case's name, which must stay a valid identifier and be unique.
INSTANTIATE_TEST_SUITE_P(Reports, ReportWriter,
                         ::testing::Values(ReportCase{"NoDevices", NoDevices, "report_no_devices.xml"},
                                           ReportCase{"TwoDevices", TwoDevicesWithTwoItems, "report_two_devices.xml"},
                                           ReportCase{"Escaping", Escaping, "report_escaping.xml"},
                                           ReportCase{"UntrustedBytes", UntrustedBytes, "report_untrusted_bytes.xml"}),
                         [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// xmlReadFile returns null for a file that is not well formed, so the first assertion proves the
// repair produces parseable XML. The expected string shows each repair: characters XML cannot
// carry become U+FFFD, and bytes that start no valid sequence are taken one by one as Latin-1.
TEST(ReportWriterValues, UntrustedBytesStillGiveAWellFormedReport) {
  ScratchFolder folder;
  LoggedComponent component(folder.Path("log"));
  UntrustedBytes(component.report);
  component.outputPath = folder.Path("report.xml");
  ASSERT_TRUE(component.WriteDiscoveryXml());
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(xmlReadFile(component.outputPath.c_str(), nullptr, 0),
                                                      xmlFreeDoc);
  ASSERT_NE(document, nullptr);
  // The formatted dump puts whitespace text nodes between elements, so the loop skips to the first
  // element, which is type.
  const xmlNode* type = xmlDocGetRootElement(document.get())->children;
  while (type->type != XML_ELEMENT_NODE) type = type->next;
  EXPECT_EQ(Narrow(GetValueAttribute(type)),
            "a\xEF\xBF\xBD"
            "b\xC3\xA9"
            "c\xC3\xA9"
            "d\xEF\xBF\xBD"
            "\xC3\xAD\xC2\xA0\xC2\x80"
            "\xEF\xBF\xBD"
            "\xF0\x9F\x98\x80");
}

// Round trip: the escaping case, parsed back, must give exactly the texts that were put in.
TEST(ReportWriterValues, ReadBackUnchanged) {
  ScratchFolder folder;
  LoggedComponent component(folder.Path("log"));
  Escaping(component.report);
  component.outputPath = folder.Path("report.xml");
  ASSERT_TRUE(component.WriteDiscoveryXml());

  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(xmlReadFile(component.outputPath.c_str(), nullptr, 0),
                                                      xmlFreeDoc);
  ASSERT_NE(document, nullptr);
  const xmlNode* root = xmlDocGetRootElement(document.get());
  std::wstring values[3];
  int found = 0;
  // type, alt_name and version are the first three element children because the writer adds them
  // in that order. The loop stops at three so the devices element is never read.
  for (const xmlNode* child = root->children; child != nullptr && found < 3; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) values[found++] = GetValueAttribute(child);
  }
  EXPECT_EQ(values[0], component.report.type);
  EXPECT_EQ(values[1], component.report.alt_name);
  EXPECT_EQ(values[2], component.report.version);
}

// Each path must fail: a missing parent folder, an empty path, a folder, and, where /dev/full
// exists, a file that accepts no bytes. Anything printed on stderr is captured and discarded so
// the test output stays quiet.
TEST(ReportWriterFailures, AReportThatCannotBeSavedIsAFailure) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.Path("folder"));
  std::vector<std::string> paths{folder.Path("no/such/report.xml"), std::string(), folder.Path("folder")};
  if (std::filesystem::exists("/dev/full")) paths.push_back("/dev/full");  // the disk is full
  for (const std::string& path : paths) {
    LoggedComponent component(folder.Path("log"));
    TwoDevicesWithTwoItems(component.report);
    component.outputPath = path;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(component.WriteDiscoveryXml()) << path;
    ::testing::internal::GetCapturedStderr();
  }
}

// The test enters the scratch folder so that each bare name is created there. Empty captured
// stdout shows "-" was not treated as standard output.
TEST(ReportWriterPaths, AreTakenLiterally) {
  // Neither decoded as a URI nor taken as standard output.
  for (const char* name : {"a%41b.xml", "-", "file:report.xml", "report with blanks.xml"}) {
    ScratchFolder folder;
    folder.Enter();
    LoggedComponent component(folder.Path("log"));
    NoDevices(component.report);
    component.outputPath = name;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(component.WriteDiscoveryXml()) << name;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << name;
    EXPECT_EQ(folder.Read(name), Expected("report_no_devices.xml")) << name;
    // A name decoded as a URI would have produced this file instead.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("aAb.xml")));
  }
}

// The old 10000-byte file is longer than the new report. A write that did not replace or truncate
// it would leave the old tail behind, and the byte comparison would fail.
TEST(ReportWriterFailures, ASecondReportReplacesTheFirst) {
  ScratchFolder folder;
  folder.Write("report.xml", std::string(10000, 'x'));
  LoggedComponent component(folder.Path("log"));
  NoDevices(component.report);
  component.outputPath = folder.Path("report.xml");
  ASSERT_TRUE(component.WriteDiscoveryXml());
  EXPECT_EQ(folder.Read("report.xml"), Expected("report_no_devices.xml"));
}

}  // namespace
