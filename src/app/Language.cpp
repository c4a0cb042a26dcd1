// Choosing the display language.
#include "app/Language.h"

#include "text/Strings.h"

namespace azimbra {

// Only exact matches count: "EN" or "en-us" give nothing, so ApplyLanguage leaves the system's
// locale in place.
std::optional<uint32_t> LanguageLocale(const std::string& code) {
    if (code == "en")
        return 0x0409;
    if (code == "ru")
        return 0x0019;
    if (code == "zh")
        return 0x0804;
    return std::nullopt;
}

void ApplyLanguage(const std::string& code) {
    if (auto locale = LanguageLocale(code))
        SetThreadLocale(*locale);
}

} // namespace azimbra
