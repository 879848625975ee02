// The one XML reading the catalogue and its tests share, kept apart so that
// libxml2's headers reach only the files that parse XML.
#pragma once

#include <string>

#include <libxml/tree.h>

// The text of the element's attribute named "value", widened byte by byte;
// empty when there is none. References to entities the document declares
// itself are not expanded: they come out as written ("&name;").
std::wstring GetValueAttribute(const xmlNode* element);
