// Reading an element's "value" attribute (see xml_value.h).
#include "driver/xml_value.h"

#include <cstring>

#include "driver/text.h"

std::wstring GetValueAttribute(const xmlNode* element) {
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    // Only the first attribute named "value" is read. Its text can be split over several child
    // nodes, which are joined in order.
    if (std::strcmp(reinterpret_cast<const char*>(attribute->name), "value") != 0) continue;
    std::string value;
    for (const xmlNode* piece = attribute->children; piece != nullptr; piece = piece->next) {
      if (piece->type == XML_TEXT_NODE && piece->content != nullptr) {
        value += reinterpret_cast<const char*>(piece->content);
      } else if (piece->type == XML_ENTITY_REF_NODE) {
        // Never expanded: an expansion could grow without bound.
        value.append("&").append(reinterpret_cast<const char*>(piece->name)).append(";");
      }
    }
    // Each byte becomes one character, so a UTF-8 character in the attribute comes out as several
    // characters.
    return Widen(value);
  }
  return std::wstring();
}
