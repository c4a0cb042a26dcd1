// The settings remembered between runs (port, baud rate, results log) in Config.xml in the
// program's own folder of the per-user application-data folder.
#pragma once
#include <cstdint>
#include <string>

namespace azimbra {

// The text of a new settings file. Its declaration ends in a bare ">", which the XML library
// accepts; the file written from it carries the library's printed form.
inline constexpr char kDefaultConfigText[] =
    "<?xml version=\"1.0\"  encoding=\"UTF-8\">\n"
    "<AzimbraConfig>\n"
    "<Com>1</Com><Baud>115200</Baud><Log>_</Log></AzimbraConfig>";

inline constexpr int32_t kDefaultConfigPort = 1;
inline constexpr int32_t kDefaultConfigBaud = 115200;

// app-data + "Corvane Instruments" + executable name + "Config.xml": each program name keeps its
// own settings.
std::string ConfigFilePathFor(const std::string& appDataFolder, const std::string& executableName);

// The process-wide settings path, empty until a CConfigFile has found the application-data
// folder.
std::string ConfigFilePath();

// Forgets the process-wide settings path so the next CConfigFile looks for it again (tests that
// switch the application-data folder).
void ResetConfigFilePath();

class CConfigFile {
public:
    // Locates the settings file (once per process), creates its folders and a default file when
    // there is none, then loads it.
    CConfigFile();

    // The defaults, overridden by every value of the file that is in range. A missing, broken or
    // foreign file leaves the defaults and is not touched.
    void Load();

    // Writes the three values into the elements the file already has; missing elements are not
    // added, and a file that cannot be loaded is left alone. The file is replaced in one step.
    // False when nothing was written.
    bool Save() const;

    int32_t port = kDefaultConfigPort;
    int32_t baud = kDefaultConfigBaud;
    std::string logPath; // narrow code page; a file value beginning with "_" means the default
};

} // namespace azimbra
