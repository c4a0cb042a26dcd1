// Fuzzes the command-line parser: the input bytes become a list of UTF-16 arguments (a 0x0000
// unit ends an argument), as the host program or a shell might pass them.
#include "app/CommandLine.h"
#include "text/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::u16string> arguments(1);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(unit);
    }
    const azimbra::CommandLineValues values = azimbra::ParseCommandLine(arguments);
    bool anyPort = false, anyPath = false;
    for (std::u16string argument : arguments) {
        azimbra::LowerInPlace(argument);
        anyPort = anyPort || argument.find(u"com:") != std::u16string::npos;
        anyPath = anyPath || argument.find(u"mmt:") != std::u16string::npos;
        (void)azimbra::LeadingInteger(std::u16string_view(argument));
    }
    // Keys that were never given leave their defaults.
    if (!anyPort && values.port != 0)
        std::abort();
    if (!anyPath && values.resultsPath != azimbra::DefaultResultsPath())
        std::abort();
    for (char c : values.languageCode)
        if (c >= 'A' && c <= 'Z')
            std::abort();
    (void)azimbra::IsAutomaticMode(values.port, values.baud);
    return 0;
}
