// The compiled-in string tables: per display language, (identifier, text) pairs sorted by
// identifier. Data only; the lookup by language and block lives with the platform's text lookup.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace azimbra::strings {

struct StringEntry {
    uint32_t id;
    std::u16string_view text;
};

struct StringTable {
    uint16_t language; // primary language with a neutral sublanguage; English under 0x0409
    std::span<const StringEntry> entries;
};

std::span<const StringEntry> ChineseStrings();    // 0x0004
std::span<const StringEntry> GermanStrings();     // 0x0007
std::span<const StringEntry> SpanishStrings();    // 0x000A
std::span<const StringEntry> FrenchStrings();     // 0x000C
std::span<const StringEntry> HungarianStrings();  // 0x000E
std::span<const StringEntry> JapaneseStrings();   // 0x0011
std::span<const StringEntry> PortugueseStrings(); // 0x0016
std::span<const StringEntry> RussianStrings();    // 0x0019
std::span<const StringEntry> EnglishStrings();    // 0x0409, the complete set

// All nine tables, English last.
std::span<const StringTable> StringTables();

} // namespace azimbra::strings
