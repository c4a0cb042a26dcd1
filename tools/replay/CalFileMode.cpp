// Printing a calibration data file's field calibration, as a restore would put it back, with the
// error its results text recorded and its true heading error on kobsim's default instrument.
#include "replay/CalFileMode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/KobsimDefaults.h"
#include "sim/Physics.h"
#include "text/Text.h"
#include "ui/RestoreCalibration.h"

namespace azimbra {
namespace {

// Matches a ".cal" suffix in any letter case. Or-ing with 0x20 lowercases an ASCII letter, so
// "X.CAL" and "x.Cal" both match. A name shorter than four characters never matches.
bool EndsWithCal(const char* path) {
    const size_t n = std::strlen(path);
    return n >= 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == 'c' &&
           (path[n - 2] | 0x20) == 'a' && (path[n - 1] | 0x20) == 'l';
}

// Uses nine significant digits, like the stream mode's JSON, with the separator only between
// values.
void PrintValues(const float* v, int n, const char* separator) {
    for (int i = 0; i < n; ++i)
        std::printf("%s%.9g", i ? separator : "", v[i]);
}

// A text as a JSON string's contents.
std::string Json(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

const char* CalFileModeSynopsis() {
    return "azimbra-replay [--json] [--truth] CALIBRATION.CAL";
}

const char* CalFileModeUsage() {
    return "With a calibration data file, prints the field calibration that it holds (any\n"
           "generation, or a copy), as a restore puts it back, and the typical error its\n"
           "results text recorded for it. A file that cannot be restored from is refused\n"
           "(exit 1).\n"
           "  --truth      also its true heading error on kobsim's default instrument\n"
           "               (simulator only: the same figures as kobsim's TRUTH lines)\n";
}

// --help, --version and -h return -1 at once, so the stream mode prints the shared help. The first
// bare argument ending in .cal becomes the path. Any other argument, including a second .CAL file,
// is kept in other, and only the first such argument is kept.
int RunCalFileMode(int argc, char** argv) {
    const char* path = nullptr;
    const char* other = nullptr; // an option or a file of the stream's use
    bool json = false, truth = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 ||
            std::strcmp(a, "--version") == 0)
            return -1;
        if (std::strcmp(a, "--json") == 0)
            json = true;
        else if (std::strcmp(a, "--truth") == 0)
            truth = true;
        else if (a[0] != '-' && EndsWithCal(a) && !path)
            path = a;
        else if (!other)
            other = a;
    }
    // Without a .CAL file the command line belongs to the stream mode, except for --truth, which
    // only this mode understands.
    if (!path) {
        if (truth) {
            std::fprintf(stderr, "azimbra-replay: --truth goes with a calibration data file\n");
            return 2;
        }
        return -1; // a stream
    }
    // With a .CAL file named, any stream option or extra file is refused: "--all-cells x.cal"
    // exits with 2. --json is shared by both modes and is accepted here.
    if (other) {
        std::fprintf(stderr, "azimbra-replay: %s does not go with a calibration data file\n",
                     other);
        return 2;
    }

    RestoreSource source;
    std::u16string refusal;
    // The refusal text comes in UTF-16 and is converted to UTF-8 for stderr.
    if (!LoadRestoreSource(path, source, refusal)) {
        std::fprintf(stderr, "azimbra-replay: %s\n", Utf16ToUtf8(refusal).c_str());
        return 1;
    }
    const CalFileContents& c = source.contents;
    HeadingErrorStats error;
    // The true error is computed only with --truth. Otherwise error stays default-constructed and
    // is never printed.
    if (truth)
        error = CPhysics(KobsimPhysics(), COperator(KobsimOperator()))
                    .TrueHeadingError(c.matrix, c.offset);
    const std::string recorded = Utf16ToUtf8(RecordedErrorText(source.recorded));
    if (json) {
        std::printf("{\"file\":\"%s\",\"exact\":%s,\"matrix\":[", Json(source.path).c_str(),
                    c.exact ? "true" : "false");
        PrintValues(c.matrix, 9, ",");
        std::printf("],\"offset\":[");
        PrintValues(c.offset, 3, ",");
        std::printf("],\"systemSerialNumber\":%u,\"recordedTypicalError\":", c.systemSerialNumber);
        // An unknown recorded error becomes null rather than a number that could pass for a real
        // figure.
        if (source.recorded.Known())
            std::printf("%.9g", source.recorded.typicalError);
        else
            std::printf("null");
        if (truth)
            std::printf(",\"truth\":{\"levelRms\":%.9g,\"levelMax\":%.9g,\"tiltedRms\":%.9g,"
                        "\"constantOffset\":%.9g}",
                        error.levelRms, error.levelMax, error.tiltedRms, error.levelMean);
        std::printf("}\n");
        return 0;
    }
    // A file without exact values shows the listed values, rounded, and says so next to the path.
    std::printf("calibration data file %s%s\n", source.path.c_str(),
                c.exact ? "" : " (no exact values: the listed ones, rounded)");
    std::printf("field calibration matrix: ");
    // The matrix is printed row by row, three values per row, with rows separated by " / ".
    for (int r = 0; r < 3; ++r) {
        PrintValues(c.matrix + 3 * r, 3, " ");
        std::printf(r < 2 ? " / " : "\n");
    }
    std::printf("field calibration offset: ");
    PrintValues(c.offset, 3, " ");
    std::printf("\nsystem serial number: %u\n", c.systemSerialNumber);
    std::printf("typical error when it was made: %s\n", recorded.c_str());
    if (truth)
        std::printf("TRUTH on kobsim's default instrument: %s\n", TruthText(error).c_str());
    return 0;
}

} // namespace azimbra
