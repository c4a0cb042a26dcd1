// Reading the command line the way the host program writes it.
#include "app/CommandLine.h"

#include "platform/Folders.h"
#include "text/Text.h"

#include <cstring>
#include <limits>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#endif

namespace azimbra {
namespace {

// These are the same six characters as C's isspace in the default locale, compared directly so the
// test also works for char16_t.
template <typename Char> bool IsSpace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The parse works like atoi, but it saturates instead of overflowing. "  42abc" gives 42, "abc" or
// an empty text gives 0, "99999999999" gives 2147483647, and "-99999999999" gives -2147483648.
// Only one sign is read, and parsing stops at the first non-digit.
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
        // The cap also keeps value * 10 well inside int64_t however many digits follow.
        if (value > kMax + 1)
            value = kMax + 1;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > kMax ? kMax : value);
}

template <typename Char>
std::basic_string<Char> Trimmed(std::basic_string_view<Char> text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return std::basic_string<Char>(text.substr(begin, end - begin));
}

// The trimmed text after `key` when `key` occurs anywhere in `lowered`; the value is cut from
// `source`, which has the same length (lower-casing maps one code unit to one).
template <typename Char>
bool ValueAfter(const std::basic_string<Char>& lowered, const std::basic_string<Char>& source,
                std::basic_string_view<Char> key, std::basic_string<Char>& value) {
    // The key may appear anywhere, so "/COM:5", lowered to "/com:5", matches at 1 and gives "5".
    // Only the first occurrence counts, and the value runs to the end of the argument.
    const size_t at = lowered.find(key);
    if (at == std::basic_string<Char>::npos)
        return false;
    value = Trimmed(std::basic_string_view<Char>(source).substr(at + key.size()));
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
    // When no documents folder is known, the path is just the separator followed by the file name.
    if (auto documents = GetDocumentsFolder())
        path = *documents;
    path += kPathSeparator;
    path += kResultsFileName;
    return path;
}

std::string RescueFilePath() {
    std::string path = DefaultResultsPath();
    // The trailing results file name is cut off, leaving the folder and separator, and the rescue
    // file name is put in its place.
    return path.substr(0, path.size() - std::strlen(kResultsFileName)) + kRescueFileName;
}

bool IsAutomaticMode(int32_t port, int32_t baud) {
    // Both values must be positive. Absent or unparsable keys leave the values that
    // ParseCommandLine's result starts with, and LeadingInteger yields 0 for non-numeric text.
    return port > 0 && baud > 0;
}

InfoRequest FindInfoRequest(int argc, char** argv) {
    // Arguments are scanned from the first after the program name and stop at a null entry. The
    // first help or version flag found decides the request.
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return InfoRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return InfoRequest::Version;
    }
    return InfoRequest::None;
}

const char* UsageText() {
    return "Usage: azimbra [com:N baud:RATE [mmt:FILE]] [lang:CODE] [--unattended [OPTIONS]]\n"
           "Calibrates the magnetic compass of the KOB sensor module inside a water-current\n"
           "profiler over a serial port.\n"
           "\n"
           "With no port and baud rate the main window opens and the operator chooses port,\n"
           "baud rate, break type and results log. With both (as the host program starts it)\n"
           "Azimbra opens the port at once, shows the calibration window, enters the result as\n"
           "a QA/QC record into the measurement file and ends.\n"
           "\n"
           "Keys (found anywhere in an argument, in any case; the last one given counts):\n"
           "  com:N                 COM number of the instrument's serial port\n"
           "  baud:RATE             baud rate of the port\n"
           "  mmt:FILE              the host program's measurement file (XML) that receives\n"
           "                        the record (default: AzimbraResults.txt in the documents\n"
           "                        folder)\n"
           "  lang:CODE             display language en, ru or zh; otherwise the system's\n"
           "                        language (LC_ALL, LC_MESSAGES, LANG) chooses among en, de,\n"
           "                        es, fr, hu, ja, pt, ru and zh\n"
           "\n"
           "Options:\n"
           "  --unattended          run without a person: press Start, answer every question\n"
           "                        safely (never store a worse calibration), print each\n"
           "                        message box and the results; runs on the offscreen\n"
           "                        platform when there is no display\n"
           "  --timeout=SECONDS     with --unattended: the longest calibration run (600)\n"
           "  --screenshot=PATH     with --unattended: save the finished calibration window\n"
           "  --pitch-roll          with --unattended: answer \"Use Pitch/Roll?\" Yes (turns\n"
           "                        nose-up and nose-down as well: the accurate way)\n"
           "  --restore=FILE.CAL    with --unattended: instead of calibrating, put the field\n"
           "                        calibration of that calibration data file back into the\n"
           "                        instrument (stored and read back; refused for a file\n"
           "                        of another instrument)\n"
           "  -h, --help            print this help and exit\n"
           "  --version             print the version and exit\n"
           "\n"
           "COM numbers: the device map ComPorts.txt beside Config.xml in\n"
           "$XDG_CONFIG_HOME/Corvane Instruments/azimbra/ binds a number to a device (lines\n"
           "like COM5=/dev/ttyUSB0); otherwise COM1-32 are /dev/ttyS0-31, COM33-64\n"
           "/dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31 and COM97-128 /dev/rfcomm0-31.\n"
           "\n"
           "Exit status: 1 after Close, 2 when cancelled, 0 at the end of an automatic run;\n"
           "with --unattended 0 only when a calibration was stored and verified (with\n"
           "--restore: the file's calibration was read back as written) and every result\n"
           "file was written, 3 otherwise. Asked to end by SIGINT, SIGTERM or SIGHUP,\n"
           "the windows end as Close would (a run stops and the instrument is put back as it\n"
           "was found), and the status is 128 plus the signal's number; a second signal ends\n"
           "the program at once.\n";
}

CommandLineValues ParseCommandLine(const std::vector<std::u16string>& arguments) {
    CommandLineValues values;
    // The default is set first, so it stays unless an mmt: key replaces it. Later arguments
    // overwrite earlier ones, so the last key of a kind counts.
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
        // The keys are tried in the order com, baud, mmt, lang, and each argument sets at most one
        // value. An argument containing two keys is read by whichever comes first in that order.
        if (ValueAfter<char16_t>(lowered, lowered, u"com:", value))
            values.port = LeadingInteger(value);
        else if (ValueAfter<char16_t>(lowered, lowered, u"baud:", value))
            values.baud = LeadingInteger(value);
        else if (ValueAfter<char16_t>(lowered, pathSource, u"mmt:", value))
            values.resultsPath = Utf16ToNarrow(value);
        else if (ValueAfter<char16_t>(lowered, lowered, u"lang:", value))
            values.languageCode = Utf16ToNarrow(value);
    }
    return values;
}

CommandLineValues ParseCommandLineBytes(const std::vector<std::string>& arguments) {
    CommandLineValues values;
    values.resultsPath = DefaultResultsPath();
    for (const std::string& argument : arguments) {
        std::string lowered = argument;
        // Only ASCII letters are lowered, so multibyte sequences keep their bytes and length. This
        // keeps positions in lowered and argument aligned, as ValueAfter requires.
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        std::string value;
        if (ValueAfter<char>(lowered, lowered, "com:", value)) {
            values.port = LeadingInteger(std::string_view(value));
        } else if (ValueAfter<char>(lowered, lowered, "baud:", value)) {
            values.baud = LeadingInteger(std::string_view(value));
        } else if (ValueAfter<char>(lowered, argument, "mmt:", value)) {
            values.resultsPath = value; // byte for byte
        } else if (ValueAfter<char>(lowered, lowered, "lang:", value)) {
            // Lowered as the host's code page would lower it; only ASCII codes mean anything.
            std::u16string code = NarrowToUtf16(value);
            // The language code is lowered as UTF-16 and converted back to narrow text.
            LowerInPlace(code);
            values.languageCode = Utf16ToNarrow(code);
        }
    }
    return values;
}

CommandLineValues ParseCommandLine([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    std::vector<std::u16string> arguments;
    int count = 0;
    // On Windows the wide command line is split again instead of using argv, so characters outside
    // the ANSI code page survive. If splitting fails, the empty list yields only the defaults.
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return ParseCommandLine(arguments);
    // Index 0 is the program name and is skipped.
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(reinterpret_cast<const char16_t*>(split[i]));
    // The array returned by CommandLineToArgvW is released with LocalFree once its strings have
    // been copied.
    LocalFree(split);
    return ParseCommandLine(arguments);
#else
    std::vector<std::string> bytes;
    // Raw bytes are kept, so a path in mmt: reaches the results unchanged.
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        bytes.emplace_back(argv[i]);
    return ParseCommandLineBytes(bytes);
#endif
}

} // namespace azimbra
