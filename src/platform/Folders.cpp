// Folders on Linux (XDG) and Windows (known folders).
#include "platform/Folders.h"

#include "text/Text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#include <shlobj.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace azimbra {
namespace {

#ifndef _WIN32
// An unset or empty HOME gives nothing. Callers therefore never build paths such as "/Documents"
// from an empty home.
std::optional<std::string> HomeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return std::nullopt;
    return std::string(home);
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs.
std::optional<std::string> XdgDocumentsDir(const std::string& configHome, const std::string& home) {
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        // Only lines that begin with the key are looked at. The first value that passes all the
        // checks below wins.
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // For example, "$HOME/Docs" with home "/home/u" becomes "/home/u/Docs". substr(5) drops
        // exactly the five characters of "$HOME".
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        // A relative value, or one that names the home folder itself, is skipped. The caller then
        // falls back to home + "/Documents".
        if (!value.empty() && value.front() == '/' && value != home && value != home + "/")
            return value;
    }
    return std::nullopt;
}
#endif

} // namespace

#ifdef _WIN32
static std::optional<std::string> KnownFolder(int csidl) {
    char path[MAX_PATH] = {};
    // SHGetFolderPathA fills a buffer of MAX_PATH characters. On failure the optional is left
    // empty.
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::nullopt;
    return std::string(path);
}
std::optional<std::string> GetDocumentsFolder() { return KnownFolder(CSIDL_PERSONAL); }
std::optional<std::string> GetAppDataFolder() { return KnownFolder(CSIDL_APPDATA); }
std::string GetExecutablePath() {
    char path[260] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
    return std::string(path, n);
}
void CreateFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
#else
std::optional<std::string> GetAppDataFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used. A relative or empty one falls back to ~/.config.
    if (xdg && xdg[0] == '/')
        return std::string(xdg);
    auto home = HomeFolder();
    if (!home)
        return std::nullopt;
    return *home + "/.config";
}

std::optional<std::string> GetDocumentsFolder() {
    auto home = HomeFolder();
    if (!home)
        return std::nullopt;
    // user-dirs.dirs is read from the same config folder that GetAppDataFolder returns.
    if (auto config = GetAppDataFolder())
        if (auto dir = XdgDocumentsDir(*config, *home))
            return dir;
    return *home + "/Documents";
}

std::string GetExecutablePath() {
    char path[4096];
    // readlink does not add a terminating null. The returned length n is what bounds the string.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return {};
    return std::string(path, size_t(n));
}

void CreateFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }
#endif

// For example, "C:\\bin\\tool.exe" gives "tool" and "/opt/x/a.b.c" gives "a.b". A name with no
// slash and no dot comes back unchanged.
std::string ExecutableNameFromPath(const std::string& path) {
    std::string name = path;
    auto slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    return name;
}

std::string GetExecutableName() { return ExecutableNameFromPath(GetExecutablePath()); }

std::string GetSettingsFolder() {
    auto appData = GetAppDataFolder();
    if (!appData)
        return {};
    return *appData + kPathSeparator + "Corvane Instruments" + kPathSeparator + GetExecutableName();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool EnsureDocumentsFolder() {
    const std::optional<std::string> documents = GetDocumentsFolder();
    if (!documents)
        return false;
    std::error_code error;
    // The error from create_directories is ignored. is_directory decides the result instead, so a
    // folder that already existed, or that another process made at the same moment, also yields
    // true.
    std::filesystem::create_directories(std::filesystem::path(*documents), error);
    return std::filesystem::is_directory(std::filesystem::path(*documents), error);
}

} // namespace azimbra
