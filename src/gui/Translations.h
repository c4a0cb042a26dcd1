// Qt's own texts (the buttons of message boxes, the file dialog, edit menus) in the display
// language, from the toolkit's translations installed beside it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace azimbra {

// The base names of the toolkit's translation files to try for a display locale, best first
// ("qtbase_ru"; for Portuguese and Chinese the country's variant first); none for English.
std::vector<std::string> ToolkitTranslationNames(uint32_t lcid);

// Installs the toolkit translation of the current display locale unless it is installed
// already; GUI thread, after InitGui. Returns whether Qt's texts now follow the display
// language (true for English, false when no translation file was found).
bool SyncToolkitLanguage();

} // namespace azimbra
