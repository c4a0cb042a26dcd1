// Reading and writing TinyXML documents through our own file handling.
#include "platform/XmlFile.h"

#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdio>

namespace azimbra {
namespace {

// TinyXML steps over whole UTF-8 sequences by their lead byte, so a text that ends inside one
// makes it step past the terminator; these zero bytes keep every such step inside the buffer.
constexpr size_t kGuardBytes = 8;

bool ParseGuarded(std::string text, TiXmlDocument& doc) {
    doc.Clear();
    doc.ClearError();
    text.append(kGuardBytes, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    // Some broken documents (an empty one, stray text only) parse without an error flag.
    return !doc.Error() && doc.RootElement() != nullptr;
}

// CR LF and lone CR become LF, as the library's LoadFile does before it parses.
std::string NormaliseLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

bool LoadXmlFile(const std::string& path, TiXmlDocument& doc) {
    std::string text;
    if (!ReadFileBytes(path, text))
        return false;
    bool ok = ParseGuarded(NormaliseLineEnds(text), doc);
    doc.SetValue(path);
    return ok;
}

bool ParseXmlText(const std::string& text, TiXmlDocument& doc) {
    return ParseGuarded(text, doc);
}

std::string PrintXml(const TiXmlDocument& doc) {
    // The printed form of the library's own SaveFile: declaration and nodes one a line.
    std::string text;
    for (const TiXmlNode* node = doc.FirstChild(); node; node = node->NextSibling()) {
        TiXmlPrinter printer;
        printer.SetIndent("    ");
        node->Accept(&printer);
        text += printer.Str();
    }
    return text;
}

bool SaveXmlFile(const TiXmlDocument& doc, const std::string& path) {
    if (path.empty())
        return false;
    return ReplaceFileContents(path, PrintXml(doc));
}

bool SaveXmlText(const std::string& text, const std::string& path) {
    if (path.empty())
        return false;
    return ReplaceFileContents(path, text);
}

} // namespace azimbra
