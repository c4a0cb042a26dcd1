// azimbra-replay: runs a diagnostic stream file (.CMP) through the orientation conversion and the
// calibration engine, as the sampling thread would, and prints the fit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibration/Replay.h"

using namespace azimbra;

namespace {

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: azimbra-replay [--json] [--best-cell] [--field-cal M00..M22 O0..O2] "
                 "STREAM.CMP\n"
                 "Runs a diagnostic stream file through the orientation conversion and the\n"
                 "calibration engine, as the sampling thread would, and prints the fit.\n"
                 "\n"
                 "  --field-cal m00 m01 m02 m10 m11 m12 m20 m21 m22 o0 o1 o2\n"
                 "               the field magnetic calibration in force (matrix row by row, then\n"
                 "               offset in counts); default identity and zero\n"
                 "  --best-cell  fit the best cell of each heading column (default: all cells)\n"
                 "  --json       print one JSON object\n"
                 "  -h, --help   print this help and exit\n"
                 "  --version    print the version and exit\n");
}

bool ParseFloat(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0';
}

const char* ResultName(int8_t r) {
    switch (r) {
    case 0:
        return "none";
    case 1:
        return "verification complete";
    case -1:
        return "soft-iron matrix singular";
    case -2:
        return "combined matrix singular";
    case -3:
        return "aborted";
    case -4:
        return "no convergence in 500 passes";
    case -5:
        return "numerical failure";
    default:
        return "unknown";
    }
}

bool AllFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// A computed calibration whose figures are not all numbers is a failed fit, not a result.
bool FiguresFinite(const ReplayResult& r) {
    const EvaluationResults& e = r.outputs.evaluation;
    return AllFinite(r.outputs.C, 9) && AllFinite(r.outputs.o, 3) &&
           AllFinite(e.calibration, kCoefCount) && std::isfinite(TypicalError(e.calibration)) &&
           std::isfinite(CurveMaximum(e.calibration));
}

void PrintArray(const float* v, int n, bool json) {
    for (int i = 0; i < n; ++i)
        std::printf(json ? "%s%.9g" : "%s%.7g", i ? (json ? "," : " ") : "", v[i]);
}

} // namespace

int main(int argc, char** argv) {
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float offset[3] = {0, 0, 0};
    bool json = false, allCells = true;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--json") == 0) {
            json = true;
        } else if (std::strcmp(a, "--best-cell") == 0) {
            allCells = false;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            Usage(stdout);
            return 0;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("azimbra-replay (Azimbra) %s\n", AZIMBRA_VERSION);
            return 0;
        } else if (std::strcmp(a, "--field-cal") == 0) {
            if (i + 12 >= argc) {
                std::fprintf(stderr, "azimbra-replay: --field-cal needs twelve numbers\n");
                Usage(stderr);
                return 2;
            }
            for (int k = 0; k < 12; ++k) {
                float& target = k < 9 ? matrix[k] : offset[k - 9];
                if (!ParseFloat(argv[++i], target)) {
                    std::fprintf(stderr, "azimbra-replay: not a number: %s\n", argv[i]);
                    return 2;
                }
            }
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "azimbra-replay: unknown option %s\n", a);
            Usage(stderr);
            return 2;
        } else if (path) {
            std::fprintf(stderr, "azimbra-replay: only one stream file, please\n");
            Usage(stderr);
            return 2;
        } else {
            path = a;
        }
    }
    if (!path) {
        Usage(stderr);
        return 2;
    }
    StreamContents contents;
    std::string error;
    if (!ReadDiagnosticStream(path, contents, error)) {
        std::fprintf(stderr, "azimbra-replay: %s\n", error.c_str());
        return 1;
    }
    const ReplayResult r = ReplayStream(contents, matrix, offset, allCells);
    if (!std::isfinite(r.change) || (r.calibrationComputed && !FiguresFinite(r))) {
        std::fprintf(stderr,
                     "azimbra-replay: the fit produced figures that are not numbers "
                     "(records %u, samples %u, result %d)\n",
                     r.records, r.samples, r.result);
        return 3;
    }
    const EvaluationResults& e = r.outputs.evaluation;
    if (json) {
        std::printf("{\"records\":%u,\"samples\":%u,\"undecodable\":%u,\"skippedBytes\":%u,"
                    "\"result\":%d,\"resultText\":\"%s\",\"state\":%u,\"passes\":%u,"
                    "\"change\":%.9g,\"calibrationComputed\":%s,\"verified\":%s,\"matrix\":[",
                    r.records, r.samples, r.undecodable, contents.skippedBytes, r.result,
                    ResultName(r.result), r.state, r.passes, r.change,
                    r.calibrationComputed ? "true" : "false", r.verified ? "true" : "false");
        PrintArray(r.outputs.C, 9, true);
        std::printf("],\"offset\":[");
        PrintArray(r.outputs.o, 3, true);
        std::printf("],\"calibrationPercent\":%u,\"coefficients\":[", e.calibrationPercent);
        PrintArray(e.calibration, kCoefCount, true);
        std::printf("],\"typicalError\":%.9g,\"curveMaximum\":%.9g}\n", TypicalError(e.calibration),
                    CurveMaximum(e.calibration));
        return r.result < 0 ? 3 : 0;
    }
    std::printf("records %u, samples %u, undecodable %u, skipped bytes %u\n", r.records, r.samples,
                r.undecodable, contents.skippedBytes);
    std::printf("result %d (%s), state %u, passes %u, last change %.3g\n", r.result,
                ResultName(r.result), r.state, r.passes, r.change);
    if (!r.calibrationComputed) {
        std::printf("no calibration was computed\n");
        return r.result < 0 ? 3 : 0;
    }
    std::printf("new matrix:");
    PrintArray(r.outputs.C, 9, false);
    std::printf("\nnew offset:");
    PrintArray(r.outputs.o, 3, false);
    std::printf("\npercent %u\n", e.calibrationPercent);
    std::printf("offset %.4f  one cycle %.3f  two cycle %.3f  one cycle phase %.3f  two cycle "
                "phase %.3f\n",
                e.calibration[0], e.calibration[1], e.calibration[2], e.calibration[3],
                e.calibration[4]);
    std::printf("typical error %.3f  curve maximum %.3f\n", TypicalError(e.calibration),
                CurveMaximum(e.calibration));
    return r.result < 0 ? 3 : 0;
}
