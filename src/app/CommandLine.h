// The program's command line: port, baud rate, results path and language code, as the host
// program passes them, and the default results path they fall back to.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace azimbra {

// File name of the results log in the documents folder.
inline constexpr char kResultsFileName[] = "AzimbraResults.txt";
// File name of the rescue file beside it: results that could not reach their file.
inline constexpr char kRescueFileName[] = "AzimbraRescuedResults.txt";

// The documents folder + separator + kResultsFileName; separator + kResultsFileName alone when
// there is no documents folder. The one rule for the command line, the settings and the main
// dialog.
std::string DefaultResultsPath();

// The rescue file, in the folder of the default results path.
std::string RescueFilePath();

struct CommandLineValues {
    int32_t port = 0;         // "com:"
    int32_t baud = 0;         // "baud:"
    std::string resultsPath;  // "mmt:", narrow code page; DefaultResultsPath() when absent
    std::string languageCode; // "lang:", narrow code page, lower-cased; empty when absent
};

// Parses the arguments after the program name. Keys are found anywhere in an argument,
// case-insensitively (the whole argument is lower-cased first, so values arrive lower-cased); the
// first of "com:", "baud:", "mmt:", "lang:" found in an argument is the only one it sets, and a
// later argument overrides an earlier one. Nothing is ever an error.
CommandLineValues ParseCommandLine(const std::vector<std::u16string>& arguments);

// The same rules over arguments as the process got them, as bytes: the keys are ASCII and found
// with only ASCII letters lowered, so that a path keeps every byte as given, including bytes that
// are not UTF-8 in a file name (they would otherwise become U+FFFD and name no file).
CommandLineValues ParseCommandLineBytes(const std::vector<std::string>& arguments);

// The process's own command line. Linux: argv[1..] as bytes (ParseCommandLineBytes). Windows: the
// system's split of the UTF-16 command line (argc and argv are then not used).
CommandLineValues ParseCommandLine(int argc, char** argv);

// A request to describe the program instead of running it. Only an argument that is exactly
// one of the options counts, so a host's value that merely holds one ("mmt:/data/--help.xml")
// stays a value, and the keys are read as they always are.
enum class InfoRequest { None, Help, Version };
InfoRequest FindInfoRequest(int argc, char** argv);

// The text that --help prints: the keys, the unattended options, the exit codes.
const char* UsageText();

// Both values given and positive: the host program started us for one unattended run.
bool IsAutomaticMode(int32_t port, int32_t baud);

// The C runtime's decimal conversion as the host program's values expect it: optional white
// space, optional sign, the leading digits; anything else ends the number, no digits give 0.
// Values beyond the 32-bit range saturate at its limits.
int32_t LeadingInteger(std::u16string_view text);
int32_t LeadingInteger(std::string_view text);

} // namespace azimbra
