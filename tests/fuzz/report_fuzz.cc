// Adapter and tool texts from untrusted sources end up in the
// self-discovery report: whatever they hold, the saved report must parse
// again and list every device.
//
// Input: texts separated by NUL bytes, in turn the report's type, then per
// device its device_id, product_id and one firmware item's version and
// active version.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <libxml/parser.h>

#include "driver/report_writer.h"
#include "driver/versions.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const std::string& ReportPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/fchba-fuzz-report-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    return std::string(folder) + "/report.xml";
  }();
  return path;
}

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

size_t CountElements(const xmlNode* node, const char* name) {
  size_t count = 0;
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name))) ++count;
    count += CountElements(node->children, name);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = fchba::fuzz::SplitAtNul(data, size, 1 + 4 * 8);
  DiscoveryReport report;
  report.type = fchba::fuzz::WideFromBytes(pieces[0]);
  for (size_t at = 1; at + 3 < pieces.size(); at += 4) {
    if (pieces[at].empty() && pieces[at + 1].empty()) continue;
    DiscoveredDevice device;
    device.device_id = fchba::fuzz::WideFromBytes(pieces[at]);
    device.product_id = fchba::fuzz::WideFromBytes(pieces[at + 1]);
    FirmwareItem item;
    item.version = fchba::fuzz::WideFromBytes(pieces[at + 2]);
    item.active_version = fchba::fuzz::WideFromBytes(pieces[at + 3]);
    item.action = ActionForComparison(CompareVersionTexts(item.version, item.active_version));
    device.fw_items.push_back(item);
    report.devices.push_back(device);
  }
  if (!WriteDiscoveryReport(report, ReportPath())) std::abort();

  std::unique_ptr<xmlDoc, DocumentDeleter> document(xmlReadFile(ReportPath().c_str(), nullptr, XML_PARSE_NONET));
  if (document == nullptr) std::abort();  // the report must stay readable
  if (CountElements(document->children, "device") != report.devices.size()) std::abort();
  return 0;
}
