// A quick look at an XML file's raw bytes, independent of the XML library: which elements it
// opens, and whether it holds anything the library would drop or change while reading it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace azimbra {

struct XmlScan {
    bool complete = false;        // every construct closed and a root element found
    bool internalSubset = false;  // a DOCTYPE with "[...]": the library cuts the document there
    bool trailingContent = false; // text, CDATA or elements outside the root element
    bool unsafeReference = false; // an entity or character reference the library would mangle
    std::vector<std::string> elements; // start-tag names in document order
};

// `text` is the file as stored (with or without a UTF-8 byte order mark).
XmlScan ScanXml(std::string_view text);

} // namespace azimbra
