// Display language (a process-wide locale id) and the lookup of user-interface texts by number
// in the compiled-in string tables of nine languages.
#pragma once
#include <cstdint>
#include <string>

#include "strings/StringTables.h"

namespace azimbra {

// Locale ids are the system's LCIDs: 0x0409 English (US), 0x0419 Russian, 0x0804 Chinese (PRC),
// 0x0407 German, ... Only the primary language (the low ten bits) chooses a string table.
//
// The display locale is one value for the whole process, not one per thread: texts built on the
// sampling thread must come out in the same language as those of the user-interface thread.
// It starts as SystemLocale(). Safe to call from any thread.
uint32_t GetThreadLocale();
void SetThreadLocale(uint32_t lcid);

// The operator's own locale. Linux: the first non-empty of LC_ALL, LC_MESSAGES, LANG
// ("de_DE.UTF-8" -> 0x0407, "zh_CN" -> 0x0804); "C", "POSIX" and anything unknown give
// 0x0409. Windows: the user's default locale.
uint32_t SystemLocale();

// The text with this identifier in the display language; an entry the language lacks comes from
// English; an identifier no table holds gives an empty text. Safe to call from any thread.
std::u16string LoadLocalizedString(uint32_t id);

namespace detail {
// The lookup of LoadLocalizedString over the given tables for one language (locale & 0x3FF);
// lets tests build tables with gaps that the real, complete ones do not have.
std::u16string LoadLocalizedStringFrom(std::span<const strings::StringTable> tables,
                                       uint32_t language, uint32_t id);
} // namespace detail

} // namespace azimbra
