// Fuzzes the settings reader: any bytes as Config.xml through Load and Save, and through the
// in-memory parse with its root check.
#include "app/ConfigFile.h"
#include "platform/XmlFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A private application-data folder, so the fuzzer never touches the user's settings.
const std::string& SettingsPath() {
    static const std::string path = [] {
        char folder[] = "/tmp/azimbra-settings-fuzz-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        ::setenv("HOME", folder, 1);
        ::setenv("XDG_CONFIG_HOME", folder, 1);
        azimbra::ResetConfigFilePath();
        azimbra::CConfigFile locate; // creates the folders and the default file
        const std::string found = azimbra::ConfigFilePath();
        if (found.empty())
            std::abort();
        return found;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument doc;
    azimbra::ParseXmlText(text, doc);

    FILE* file = std::fopen(SettingsPath().c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    azimbra::CConfigFile config;
    config.Load();
    // Whatever was read must be within range, and must survive a save and a second load.
    if (config.port < 1 || config.port > 254 || config.baud < 1200 || config.baud > 115200)
        std::abort();
    if (config.Save()) {
        azimbra::CConfigFile again;
        if (again.port != config.port || again.baud != config.baud)
            std::abort();
    }
    return 0;
}
