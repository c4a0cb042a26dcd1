// Display language and text lookup over the compiled-in string tables, laid out as the system's
// string resources are: blocks of sixteen entries per language.
#include "text/Strings.h"

#include "strings/StringTables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace azimbra {
namespace {

constexpr uint32_t kEnglishUs = 0x0409;

std::atomic<uint32_t>& DisplayLocale() {
    static std::atomic<uint32_t> locale{SystemLocale()};
    return locale;
}

using Block = std::array<std::u16string_view, 16>;

// The block of sixteen entries that holds identifiers (block - 1) * 16 to block * 16 - 1, as
// a resource lookup would find it: absent when the language has no table or no text in it.
std::optional<Block> FindStringBlock(std::span<const strings::StringTable> tables,
                                     uint32_t language, uint32_t firstId) {
    for (const strings::StringTable& table : tables) {
        if (table.language != language)
            continue;
        auto it =
            std::lower_bound(table.entries.begin(), table.entries.end(), firstId,
                             [](const strings::StringEntry& e, uint32_t id) { return e.id < id; });
        if (it == table.entries.end() || it->id - firstId >= 16)
            return std::nullopt;
        Block block{};
        for (; it != table.entries.end() && it->id - firstId < 16; ++it)
            block[it->id - firstId] = it->text;
        return block;
    }
    return std::nullopt;
}

#ifndef _WIN32
struct LocaleName {
    std::string_view language;
    std::string_view territory; // empty: any territory not listed
    uint32_t lcid;
};

// Only the languages with a string table need a real id; anything else reads as English.
constexpr LocaleName kLocaleNames[] = {
    {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009}, {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809}, {"en", "", 0x0409},   {"de", "CH", 0x0807}, {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007}, {"de", "LI", 0x1407}, {"de", "", 0x0407},   {"es", "MX", 0x080A},
    {"es", "US", 0x540A}, {"es", "AR", 0x2C0A}, {"es", "CL", 0x340A}, {"es", "CO", 0x240A},
    {"es", "", 0x0C0A},   {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C},
    {"fr", "LU", 0x140C}, {"fr", "", 0x040C},   {"hu", "", 0x040E},   {"ja", "", 0x0411},
    {"pt", "BR", 0x0416}, {"pt", "", 0x0816},   {"ru", "", 0x0419},   {"zh", "TW", 0x0404},
    {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004}, {"zh", "MO", 0x1404}, {"zh", "", 0x0804},
};

// "de_AT.UTF-8@euro" -> language "de", territory "AT".
uint32_t LocaleFromName(std::string_view name) {
    const size_t languageEnd = std::min(name.find_first_of("_.@"), name.size());
    const std::string_view language = name.substr(0, languageEnd);
    std::string_view territory;
    if (languageEnd < name.size() && name[languageEnd] == '_') {
        territory = name.substr(languageEnd + 1);
        territory = territory.substr(0, std::min(territory.find_first_of(".@"), territory.size()));
    }
    auto same = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
            return lower(x) == lower(y);
        });
    };
    for (const LocaleName& n : kLocaleNames) {
        if (same(n.language, language) && (n.territory.empty() || same(n.territory, territory)))
            return n.lcid;
    }
    return kEnglishUs;
}
#endif

} // namespace

uint32_t SystemLocale() {
#ifdef _WIN32
    return static_cast<uint32_t>(GetUserDefaultLCID());
#else
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return LocaleFromName(value);
    }
    return kEnglishUs;
#endif
}

uint32_t GetThreadLocale() {
    return DisplayLocale().load();
}

void SetThreadLocale(uint32_t lcid) {
    DisplayLocale().store(lcid);
}

std::u16string LoadLocalizedString(uint32_t id) {
    return detail::LoadLocalizedStringFrom(strings::StringTables(), GetThreadLocale() & 0x3FF, id);
}

std::u16string detail::LoadLocalizedStringFrom(std::span<const strings::StringTable> tables,
                                               uint32_t language, uint32_t id) {
    const uint32_t entry = id % 16;
    const uint32_t firstId = id - entry;

    std::optional<Block> block = FindStringBlock(tables, language, firstId);
    if (!block)
        block = FindStringBlock(tables, kEnglishUs, firstId);
    if (block && !(*block)[entry].empty())
        return std::u16string((*block)[entry]);

    // A language may leave single entries of a block empty; English has them all.
    block = FindStringBlock(tables, kEnglishUs, firstId);
    if (block)
        return std::u16string((*block)[entry]);
    return {};
}

} // namespace azimbra
