// Per-user folders and the executable's identity.
#pragma once
#include <optional>
#include <string>

namespace azimbra {

// The user's documents folder (narrow path), or nothing when it cannot be found.
// Linux: XDG_DOCUMENTS_DIR from user-dirs.dirs, otherwise ~/Documents.
std::optional<std::string> GetDocumentsFolder();
// Creates the documents folder (and the folders above it) when it is missing, as a desktop's
// user-dirs set-up would: an account without one must not lose the results that go there.
// False when there is no documents folder and none could be made.
bool EnsureDocumentsFolder();

// The per-user application-data (settings) folder. Linux: $XDG_CONFIG_HOME, otherwise ~/.config.
std::optional<std::string> GetAppDataFolder();

// Full path of the running executable (narrow), empty when unknown.
std::string GetExecutablePath();

// The executable's file name without folder and without its last extension.
std::string GetExecutableName();
// The same rule on a given path: cut after the last '\\' or '/', and before the last '.'.
std::string ExecutableNameFromPath(const std::string& path);

// The program's own settings folder: app-data + "Corvane Instruments" + executable name. Holds
// Config.xml and, on POSIX, the COM device map ComPorts.txt. Empty without an app-data folder.
// Does not create anything.
std::string GetSettingsFolder();

// Creates one folder; an existing folder or any failure is ignored (the caller finds out later).
void CreateFolder(const std::string& path);

bool FileExists(const std::string& path);

} // namespace azimbra
