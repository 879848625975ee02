// The self-discovery report as XML (see report_writer.h).
#include "driver/report_writer.h"

#include <cstdio>
#include <memory>

#include <libxml/tree.h>

#include "driver/text.h"
#include "platform/file_replace.h"

namespace {

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool IsXmlChar(char32_t ch) {
  return ch == 0x9 || ch == 0xA || ch == 0xD || (ch >= 0x20 && ch <= 0xD7FF) || (ch >= 0xE000 && ch <= 0xFFFD) ||
         (ch >= 0x10000 && ch <= 0x10FFFF);
}

// The library writes attribute bytes as they are, so text from adapters
// and tools that is not UTF-8, or holds control characters, would make the
// report unreadable. A byte that starts no valid sequence is taken as the
// Latin-1 character of that value; a character XML cannot carry becomes
// U+FFFD. Valid UTF-8 passes unchanged.
std::string XmlText(const std::wstring& value) {
  std::string bytes = Narrow(value);
  std::string text;
  for (size_t at = 0; at < bytes.size();) {
    char32_t ch = 0;
    size_t used = DecodeUtf8OrLatin1(bytes, at, &ch);
    AppendUtf8(IsXmlChar(ch) ? ch : U'\uFFFD', &text);
    at += used;
  }
  return text;
}

// An element without content whose text is carried in its "value" attribute.
void AddValue(xmlNode* parent, const char* name, const std::wstring& value) {
  xmlNode* element = xmlNewChild(parent, nullptr, Xml(name), nullptr);
  xmlNewProp(element, Xml("value"), Xml(XmlText(value).c_str()));
}

void AddDevice(xmlNode* devices, const DiscoveredDevice& device) {
  xmlNode* element = xmlNewChild(devices, nullptr, Xml("device"), nullptr);
  AddValue(element, "device_id", device.device_id);
  AddValue(element, "product_id", device.product_id);
  AddValue(element, "busnumber", device.busnumber);
  AddValue(element, "funcnumber", device.funcnumber);
  for (const FirmwareItem& item : device.fw_items) {
    xmlNode* fwItem = xmlNewChild(element, nullptr, Xml("fw_item"), nullptr);
    AddValue(fwItem, "type", item.type);
    AddValue(fwItem, "firmware_id", item.firmware_id);
    AddValue(fwItem, "version", item.version);
    AddValue(fwItem, "active_version", item.active_version);
    AddValue(fwItem, "action", item.action);
    AddValue(fwItem, "duration", item.duration);
    AddValue(fwItem, "message", item.message);
    AddValue(fwItem, "shared", item.shared);
  }
}

}  // namespace

bool WriteDiscoveryReport(const DiscoveryReport& report, const std::string& path) {
  std::unique_ptr<xmlDoc, DocumentDeleter> document(xmlNewDoc(nullptr));
  if (document == nullptr) return false;
  xmlNode* root = xmlNewNode(nullptr, Xml("orva_rom_discovery"));
  if (root == nullptr) return false;
  xmlNewProp(root, Xml("version"), Xml("2.0.0.0"));
  xmlDocSetRootElement(document.get(), root);

  AddValue(root, "type", report.type);
  AddValue(root, "alt_name", report.alt_name);
  AddValue(root, "version", report.version);
  AddValue(root, "takes_effect", report.takes_effect);
  xmlNode* devices = xmlNewChild(root, nullptr, Xml("devices"), nullptr);
  for (const DiscoveredDevice& device : report.devices) AddDevice(devices, device);

  // Written to a file of our own rather than by the library's save, which
  // takes the path as a URI ("%41" would be decoded, "-" would mean
  // standard output), and replaced whole: a failure leaves an earlier
  // report as it was, and a link at the path is never followed.
  return fchba::ReplaceFile(path, [&](FILE* file) { return xmlDocFormatDump(file, document.get(), 1) >= 0; });
}
