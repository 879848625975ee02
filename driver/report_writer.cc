#include <cstdio>
#include <memory>

#include <libxml/tree.h>

#include "driver/base_component.h"
#include "driver/text.h"

namespace {

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// An element without content whose text is carried in its "value" attribute.
void AddValue(xmlNode* parent, const char* name, const std::wstring& value) {
  xmlNode* element = xmlNewChild(parent, nullptr, Xml(name), nullptr);
  xmlNewProp(element, Xml("value"), Xml(Narrow(value).c_str()));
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

bool CBaseCmp::WriteDiscoveryXml() {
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

  // Opened here rather than by the library's save, which takes the path as
  // a URI: "%41" would be decoded and "-" would mean standard output.
  FILE* file = std::fopen(outputPath.c_str(), "wb");
  if (file == nullptr) return false;
  bool dumped = xmlDocFormatDump(file, document.get(), 1) >= 0;
  bool closed = std::fclose(file) == 0;
  return dumped && closed;
}
