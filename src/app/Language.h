// The display language chosen on the command line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace azimbra {

// The locale for one of the three codes the host program passes ("en", "ru", "zh"); nothing for
// any other code. The comparison is exact: the command line has already lower-cased the code.
std::optional<uint32_t> LanguageLocale(const std::string& code);

// Sets the display locale for a known code; any other code, the empty one included, leaves the
// locale the system chose, so the operator's own locale picks among the translations.
void ApplyLanguage(const std::string& code);

} // namespace azimbra
