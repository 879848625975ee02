// The reference catalogue read from reference.xml (see reference_catalogue.h).
#include "driver/reference_catalogue.h"

#include <cstring>
#include <memory>

#include <libxml/parser.h>

#include "driver/text.h"
#include "driver/xml_value.h"
#include "platform/platform.h"

namespace {

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Only elements take part; comments, text, processing instructions and the
// document type declaration (which carries the root's name) are skipped.
bool IsElement(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::wstring WidenXml(const xmlChar* text) {
  return text == nullptr ? std::wstring() : Widen(reinterpret_cast<const char*>(text));
}

// The path is taken only from a CDATA section that is the element's very
// first child.
void ReadPath(const xmlNode* element, std::wstring* field) {
  const xmlNode* first = element->children;
  if (first != nullptr && first->type == XML_CDATA_SECTION_NODE) *field = WidenXml(first->content);
}

ReferenceDevice ReadDevice(const xmlNode* device) {
  ReferenceDevice record;
  const std::pair<const char*, std::wstring ReferenceDevice::*> kFields[] = {
      {"type", &ReferenceDevice::type},        {"device_id", &ReferenceDevice::device_id},
      {"model", &ReferenceDevice::model},      {"firmware", &ReferenceDevice::firmware},
      {"bios", &ReferenceDevice::bios},        {"boot", &ReferenceDevice::boot},
      {"duration", &ReferenceDevice::duration}};
  for (const xmlNode* child = device->children; child != nullptr; child = child->next) {
    for (const auto& [name, field] : kFields) {
      if (IsElement(child, name)) record.*field = GetValueAttribute(child);
    }
  }
  return record;
}

}  // namespace

bool ReferenceCatalogue::Load() { return Load("reference.xml"); }

bool ReferenceCatalogue::Load(const std::string& fileName) {
  if (!fchba::CurrentPlatform().IsRegularFile(fileName)) return false;
  xmlInitParser();
  // The library's defaults (no entity substitution, no DTD loading), and
  // never the network.
  Document document(xmlReadFile(fileName.c_str(), nullptr, XML_PARSE_NONET));
  if (document == nullptr) return false;

  const xmlNode* node = document->children;
  while (node != nullptr) {
    if (IsElement(node, "tolvo_fchba_reference")) {
      node = node->children;  // the walk goes on among the root's children
      continue;
    }
    if (IsElement(node, "discovery_app_path")) {
      ReadPath(node, &discoveryAppPath);
    } else if (IsElement(node, "installer_app_path")) {
      ReadPath(node, &installerAppPath);
    } else if (IsElement(node, "devices")) {
      for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child, "device")) devices.push_back(ReadDevice(child));
      }
    }
    node = node->next;
  }
  return true;
}
