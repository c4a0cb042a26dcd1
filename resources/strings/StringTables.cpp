// The list of all string tables with the language each is stored under.
#include "strings/StringTables.h"

namespace azimbra::strings {

std::span<const StringTable> StringTables() {
    static const StringTable kTables[] = {
        {0x0004, ChineseStrings()},    {0x0007, GermanStrings()},    {0x000A, SpanishStrings()},
        {0x000C, FrenchStrings()},     {0x000E, HungarianStrings()}, {0x0011, JapaneseStrings()},
        {0x0016, PortugueseStrings()}, {0x0019, RussianStrings()},   {0x0409, EnglishStrings()},
    };
    return kTables;
}

} // namespace azimbra::strings
