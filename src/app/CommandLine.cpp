// Reading the command line the way the host program writes it.
#include "app/CommandLine.h"

#include "platform/Folders.h"
#include "text/Text.h"

#include <limits>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#endif

namespace azimbra {
namespace {

template <typename Char> bool IsSpace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Char> int32_t LeadingIntegerOf(std::basic_string_view<Char> text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturating one past the maximum leaves room for the minimum's magnitude.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kMax + 1)
            value = kMax + 1;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > kMax ? kMax : value);
}

std::u16string Trimmed(std::u16string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return std::u16string(text.substr(begin, end - begin));
}

// The trimmed text after `key` when `key` occurs anywhere in `lowered`; the value is cut from
// `source`, which has the same length (lower-casing maps one code unit to one).
bool ValueAfter(const std::u16string& lowered, const std::u16string& source,
                std::u16string_view key, std::u16string& value) {
    const size_t at = lowered.find(key);
    if (at == std::u16string::npos)
        return false;
    value = Trimmed(std::u16string_view(source).substr(at + key.size()));
    return true;
}

} // namespace

int32_t LeadingInteger(std::u16string_view text) {
    return LeadingIntegerOf(text);
}
int32_t LeadingInteger(std::string_view text) {
    return LeadingIntegerOf(text);
}

std::string DefaultResultsPath() {
    std::string path;
    if (auto documents = GetDocumentsFolder())
        path = *documents;
    path += kPathSeparator;
    path += kResultsFileName;
    return path;
}

bool IsAutomaticMode(int32_t port, int32_t baud) {
    return port > 0 && baud > 0;
}

CommandLineValues ParseCommandLine(const std::vector<std::u16string>& arguments) {
    CommandLineValues values;
    values.resultsPath = DefaultResultsPath();
    for (const std::u16string& argument : arguments) {
        std::u16string lowered = argument;
        LowerInPlace(lowered);
        // Windows file names ignore case, so the host's lower-cased path still names its
        // measurement file there. Elsewhere a lower-cased path names another file or none, and
        // the results would never reach the measurement: keep the path's letters as given.
#ifdef _WIN32
        const std::u16string& pathSource = lowered;
#else
        const std::u16string& pathSource = argument;
#endif
        std::u16string value;
        if (ValueAfter(lowered, lowered, u"com:", value))
            values.port = LeadingInteger(value);
        else if (ValueAfter(lowered, lowered, u"baud:", value))
            values.baud = LeadingInteger(value);
        else if (ValueAfter(lowered, pathSource, u"mmt:", value))
            values.resultsPath = Utf16ToNarrow(value);
        else if (ValueAfter(lowered, lowered, u"lang:", value))
            values.languageCode = Utf16ToNarrow(value);
    }
    return values;
}

CommandLineValues ParseCommandLine([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
    std::vector<std::u16string> arguments;
#ifdef _WIN32
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return ParseCommandLine(arguments);
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(reinterpret_cast<const char16_t*>(split[i]));
    LocalFree(split);
#else
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        arguments.push_back(NarrowToUtf16(argv[i]));
#endif
    return ParseCommandLine(arguments);
}

} // namespace azimbra
