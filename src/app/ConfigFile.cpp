// Reading and writing Config.xml.
#include "app/ConfigFile.h"

#include "app/CommandLine.h"
#include "platform/Folders.h"
#include "text/Text.h"
#include "platform/XmlFile.h"

#include <mutex>
#include <optional>
#include <string>

namespace azimbra {
namespace {

constexpr char kVendorFolder[] = "Corvane Instruments";
constexpr char kConfigFileName[] = "Config.xml";
constexpr char kRootName[] = "AzimbraConfig";

std::mutex g_pathLock;
std::string g_configPath;

const char* ElementText(const TiXmlElement* parent, const char* name, bool& present) {
    const TiXmlElement* element = parent->FirstChildElement(name);
    present = element != nullptr;
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// The element's whole content becomes the value: replacing only its first child would leave an
// old value behind a comment, and that old value is what the next Load would read.
void SetElementText(TiXmlElement* parent, const char* name, const std::string& value) {
    TiXmlElement* element = parent->FirstChildElement(name);
    if (!element)
        return;
    element->Clear();
    element->InsertEndChild(TiXmlText(value));
}

// The three values as the file holds them; a value out of range counts as absent.
struct StoredValues {
    std::optional<int32_t> port, baud;
    std::optional<std::string> log; // as written, "_" not yet replaced
};

StoredValues ReadStoredValues(const TiXmlElement* root) {
    StoredValues values;
    bool present = false;
    const int32_t filePort = LeadingInteger(std::string_view(ElementText(root, "Com", present)));
    if (present && filePort >= 1 && filePort <= 254)
        values.port = filePort;
    const int32_t fileBaud = LeadingInteger(std::string_view(ElementText(root, "Baud", present)));
    if (present && fileBaud >= 1200 && fileBaud <= 115200)
        values.baud = fileBaud;
    const std::string fileLog = ElementText(root, "Log", present);
    if (present)
        values.log = fileLog;
    return values;
}

// The library reads runs of white space as one blank and drops it at the ends.
std::string Condensed(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// A fresh Linux account may have no ~/.config yet; without it no settings would ever be kept.
void CreateFolderChain(const std::string& path) {
    for (size_t at = path.find_first_of("\\/", 1); at != std::string::npos;
         at = path.find_first_of("\\/", at + 1))
        CreateFolder(path.substr(0, at));
    CreateFolder(path);
}

// Finds the settings file and makes sure it exists; the path stays empty without an
// application-data folder.
void LocateConfigFile() {
    std::lock_guard<std::mutex> lock(g_pathLock);
    if (!g_configPath.empty())
        return;
    auto appData = GetAppDataFolder();
    if (!appData)
        return;
    const std::string name = GetExecutableName();
    const std::string vendor = *appData + kPathSeparator + kVendorFolder;
    CreateFolderChain(*appData);
    CreateFolder(vendor);
    CreateFolder(vendor + kPathSeparator + name);
    g_configPath = ConfigFilePathFor(*appData, name);
    if (!FileExists(g_configPath)) {
        TiXmlDocument doc;
        if (ParseXmlText(kDefaultConfigText, doc))
            SaveXmlFile(doc, g_configPath); // a failure shows later as defaults
    }
}

} // namespace

std::string ConfigFilePathFor(const std::string& appDataFolder, const std::string& executableName) {
    return appDataFolder + kPathSeparator + kVendorFolder + kPathSeparator + executableName +
           kPathSeparator + kConfigFileName;
}

std::string ConfigFilePath() {
    std::lock_guard<std::mutex> lock(g_pathLock);
    return g_configPath;
}

void ResetConfigFilePath() {
    std::lock_guard<std::mutex> lock(g_pathLock);
    g_configPath.clear();
}

CConfigFile::CConfigFile() {
    LocateConfigFile();
    Load();
}

void CConfigFile::Load() {
    port = kDefaultConfigPort;
    baud = kDefaultConfigBaud;
    logPath.clear();
    const std::string path = ConfigFilePath();
    if (path.empty())
        return;
    TiXmlDocument doc;
    if (!LoadXmlFile(path, doc))
        return;
    const TiXmlElement* root = doc.FirstChildElement(kRootName);
    if (!root)
        return;
    const StoredValues stored = ReadStoredValues(root);
    if (stored.port)
        port = *stored.port;
    if (stored.baud)
        baud = *stored.baud;
    if (stored.log)
        logPath = stored.log->rfind('_', 0) == 0 ? DefaultResultsPath() : *stored.log;
}

bool CConfigFile::Save() const {
    const std::string path = ConfigFilePath();
    if (path.empty())
        return false;
    TiXmlDocument doc;
    if (!LoadXmlFile(path, doc))
        return false; // neither created nor repaired here
    TiXmlElement* root = doc.FirstChildElement(kRootName);
    if (!root)
        return SaveXmlFile(doc, path);
    SetElementText(root, "Com", std::to_string(port));
    SetElementText(root, "Baud", std::to_string(baud));
    // Written in full whatever its length: a shortened path would name another file.
    SetElementText(root, "Log", logPath);

    // A damaged file can hold what the library reads but cannot print back readably (bytes that
    // are not text in the encoding the printed declaration implies): the next start would find
    // no settings at all. Such a file is left as it is.
    const std::string text = PrintXml(doc);
    TiXmlDocument check;
    if (!ParseXmlText(text, check))
        return false;
    const TiXmlElement* checkRoot = check.FirstChildElement(kRootName);
    if (!checkRoot)
        return false;
    const StoredValues back = ReadStoredValues(checkRoot);
    const bool portInRange = port >= 1 && port <= 254;
    const bool baudInRange = baud >= 1200 && baud <= 115200;
    if (root->FirstChildElement("Com") && portInRange && back.port != port)
        return false;
    if (root->FirstChildElement("Baud") && baudInRange && back.baud != baud)
        return false;
    if (root->FirstChildElement("Log") && (!back.log || Condensed(*back.log) != Condensed(logPath)))
        return false;
    return SaveXmlText(text, path);
}

} // namespace azimbra
