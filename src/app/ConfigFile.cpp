// Reading and writing Config.xml.
#include "app/ConfigFile.h"

#include "app/CommandLine.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/XmlFile.h"

#include <mutex>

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

    bool present = false;
    const int32_t filePort = LeadingInteger(std::string_view(ElementText(root, "Com", present)));
    if (present && filePort >= 1 && filePort <= 254)
        port = filePort;
    const int32_t fileBaud = LeadingInteger(std::string_view(ElementText(root, "Baud", present)));
    if (present && fileBaud >= 1200 && fileBaud <= 115200)
        baud = fileBaud;
    const std::string fileLog = ElementText(root, "Log", present);
    if (present)
        logPath = fileLog.rfind('_', 0) == 0 ? DefaultResultsPath() : fileLog;
}

bool CConfigFile::Save() const {
    const std::string path = ConfigFilePath();
    if (path.empty())
        return false;
    TiXmlDocument doc;
    if (!LoadXmlFile(path, doc))
        return false; // neither created nor repaired here
    if (TiXmlElement* root = doc.FirstChildElement(kRootName)) {
        SetElementText(root, "Com", std::to_string(port));
        SetElementText(root, "Baud", std::to_string(baud));
        // Written in full whatever its length: a shortened path would name another file.
        SetElementText(root, "Log", logPath);
    }
    return SaveXmlFile(doc, path);
}

} // namespace azimbra
