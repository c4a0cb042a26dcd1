// azimbra-replay: runs a diagnostic stream file (.CMP) through the orientation conversion and the
// calibration engine, as the sampling thread would, and prints the fit and its verification. The
// field calibration in force and the fit variant come from the stream's sidecar (.FMC).
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "calibration/Replay.h"
#include "calibration/RefitCheckText.h"
#include "replay/CalFileMode.h"
#include "ui/ReplayCertificate.h"

#include <QGuiApplication>

using namespace azimbra;

namespace {

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: azimbra-replay [--json] [--best-cell | --all-cells] "
                 "[--field-cal M00..M22 O0..O2] [--certificate FILE.pdf] STREAM.CMP\n"
                 "  or:  %s\n"
                 "Runs a diagnostic stream file through the orientation conversion and the\n"
                 "calibration engine, as the sampling thread would, and prints the fit and the\n"
                 "run's verification, with the check by a converged refit of the verification\n"
                 "samples and its sigma. A stream that is empty or cut short (it does not end\n"
                 "with the closing coverage record every run writes) is refused with exit\n"
                 "status 1.\n"
                 "\n"
                 "The field magnetic calibration in force while the stream was recorded, and the\n"
                 "fit variant of the run, are read from the sidecar beside the stream\n"
                 "(StreamOLD.CMP -> StreamOLD.FMC). Options override it:\n"
                 "  --field-cal m00 m01 m02 m10 m11 m12 m20 m21 m22 o0 o1 o2\n"
                 "               the field magnetic calibration in force (matrix row by row, then\n"
                 "               offset in counts); without it or a sidecar identity and zero\n"
                 "  --best-cell  fit the best cell of each heading column (\"Use Pitch/Roll?\" No)\n"
                 "  --all-cells  fit every occupied cell (\"Use Pitch/Roll?\" Yes; the default\n"
                 "               without a sidecar)\n"
                 "  --json       print one JSON object; a figure that could not be computed\n"
                 "               is null\n"
                 "  --certificate FILE.pdf\n"
                 "               also write the run's calibration certificate, in the language\n"
                 "               of the locale (LANG)\n"
                 "  -h, --help   print this help and exit\n"
                 "  --version    print the version and exit\n"
                 "\n",
                 CalFileModeSynopsis());
    std::fputs(CalFileModeUsage(), out);
}

// Accepts a number only when strtof consumes the whole argument: "1.5" passes, while "1.5x" fails
// because end stops on the 'x', and "" fails because end never moves from text. The value is
// written even when the check fails.
bool ParseFloat(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0';
}

// Maps the engine's signed result code to text: 1 is the one success, every negative code is a
// failure that main turns into exit status 3, and any code outside -5..1 reads "unknown".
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

// Returns true for n of zero, so an empty range never counts as a failed fit.
bool AllFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// A computed calibration whose figures are not all numbers is a failed fit, not a result.
bool FiguresFinite(const ReplayResult& r) {
    // Checks the nine matrix entries, the three offsets and every coefficient, and also the
    // typical error and curve maximum derived from the coefficients, because those derived figures
    // are printed and written as well.
    const EvaluationResults& e = r.outputs.evaluation;
    return AllFinite(r.outputs.C, 9) && AllFinite(r.outputs.o, 3) &&
           AllFinite(e.calibration, kCoefCount) && std::isfinite(TypicalError(e.calibration)) &&
           std::isfinite(CurveMaximum(e.calibration));
}

void PrintArray(const float* v, int n, bool json) {
    // JSON gets nine significant digits, enough to carry a float's exact value, with commas
    // between elements; the text form gets seven digits with spaces. The first element has no
    // separator in either form.
    for (int i = 0; i < n; ++i)
        std::printf(json ? "%s%.9g" : "%s%.7g", i ? (json ? "," : " ") : "", v[i]);
}

// A JSON number, or null where the figure was not computed.
std::string JsonOrNull(bool known, double value) {
    // A non-finite value becomes null too, because JSON has no literal for NaN or infinity.
    if (!known || !std::isfinite(value))
        return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

// The whole array is null when the figures were not computed. Otherwise each element goes through
// JsonOrNull on its own, so one non-finite coefficient becomes null while the rest stay numbers.
std::string JsonArrayOrNull(bool known, const float* v, int n) {
    if (!known)
        return "null";
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            out.push_back(',');
        out.append(JsonOrNull(true, v[i]));
    }
    out.push_back(']');
    return out;
}

// The five heading-error coefficients of one evaluation with the figures made from them.
void PrintCoefficients(const float* c) {
    // The coefficients are read in a fixed order: offset, one cycle, two cycle, then the two
    // phases.
    std::printf("  offset %.4f  one cycle %.3f  two cycle %.3f  one cycle phase %.3f  two cycle "
                "phase %.3f\n",
                c[0], c[1], c[2], c[3], c[4]);
    std::printf("  typical error %.3f  curve maximum %.3f\n", TypicalError(c), CurveMaximum(c));
}

} // namespace

// CalFileMode gets the command line first. A zero or positive code means it handled a .CAL file or
// refused the line. A -1 means the line is for the stream, and that includes --help and --version,
// so both are answered here.
int main(int argc, char** argv) {
    if (const int code = RunCalFileMode(argc, argv); code >= 0)
        return code;
    // The identity matrix and zero offset stay in force only when neither --field-cal nor a
    // readable sidecar supplies values.
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float offset[3] = {0, 0, 0};
    // allCells starts true, which is the help text's default for a stream without a sidecar.
    bool json = false, allCells = true;
    // These flags record that an option set the value. A sidecar read later fills in only what the
    // command line left open.
    bool fieldCalGiven = false, variantGiven = false;
    const char* path = nullptr;
    const char* certificate = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--json") == 0) {
            json = true;
        } else if (std::strcmp(a, "--certificate") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "azimbra-replay: --certificate needs a file name\n");
                return 2;
            }
            certificate = argv[++i];
        } else if (std::strcmp(a, "--best-cell") == 0) {
            allCells = false;
            variantGiven = true;
        } else if (std::strcmp(a, "--all-cells") == 0) {
            allCells = true;
            variantGiven = true;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            Usage(stdout);
            return 0;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("azimbra-replay (Azimbra) %s\n", AZIMBRA_VERSION);
            return 0;
        } else if (std::strcmp(a, "--field-cal") == 0) {
            // All twelve numbers must follow the option. With --field-cal at i = 1, argc must be
            // at least 14, so that i + 12 = 13 is still a valid index.
            if (i + 12 >= argc) {
                std::fprintf(stderr, "azimbra-replay: --field-cal needs twelve numbers\n");
                Usage(stderr);
                return 2;
            }
            fieldCalGiven = true;
            for (int k = 0; k < 12; ++k) {
                // The first nine numbers fill the matrix row by row, and the last three fill the
                // offset, at k - 9 = 0..2.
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
    // An unreadable stream exits with 1, the same status as an empty or cut-short one.
    if (!ReadDiagnosticStream(path, contents, error)) {
        std::fprintf(stderr, "azimbra-replay: %s\n", error.c_str());
        return 1;
    }
    // A run always closes its stream with the coverage trailer; without it the recording stopped
    // early (a full disk, a program that was killed) and a fit of it would pass for the run's.
    if (contents.records.empty() && !contents.hasTrailer && contents.skippedBytes == 0) {
        std::fprintf(stderr, "azimbra-replay: %s is empty: the run recorded nothing in it "
                             "(was the disk full?)\n",
                     path);
        return 1;
    }
    // Having a trailer is not enough: the stream must end with one, so a trailer followed by
    // further data is refused too.
    if (!contents.endsWithTrailer) {
        std::fprintf(stderr,
                     "azimbra-replay: %s is cut short: it does not end with the closing coverage "
                     "record, so the recording stopped early (a full disk, or the program was "
                     "ended); %zu records are in it\n",
                     path, contents.records.size());
        return 1;
    }
    const std::string sidecarPath = StreamSidecarPath(path);
    StreamSidecar sidecar;
    std::string sidecarError;
    // A missing or unreadable sidecar is not fatal. The replay goes on with whatever the command
    // line or the defaults provide.
    const bool haveSidecar = ReadStreamSidecar(sidecarPath, sidecar, sidecarError);
    if (haveSidecar) {
        // The field calibration and the fit variant are overridden independently. For example,
        // --best-cell with a sidecar still takes the sidecar's matrix and offset.
        if (!fieldCalGiven) {
            std::copy(sidecar.matrix, sidecar.matrix + 9, matrix);
            std::copy(sidecar.offset, sidecar.offset + 3, offset);
        }
        if (!variantGiven)
            allCells = sidecar.allCells;
    } else if (!fieldCalGiven) {
        std::fprintf(stderr,
                     "azimbra-replay: %s; the field calibration in force is taken as identity "
                     "and zero, which only fits a stream recorded that way\n",
                     sidecarError.c_str());
    }
    // The label only names, in the text output, where the field calibration in force came from.
    const char* source = fieldCalGiven ? "--field-cal" : haveSidecar ? sidecarPath.c_str() : "none";
    const ReplayResult r = ReplayStream(contents, matrix, offset, allCells);
    // The change is always checked, but the figures are checked only when a calibration was
    // computed. A non-finite figure takes exit status 3, the same as an engine failure, and
    // nothing is printed to stdout.
    if (!std::isfinite(r.change) || (r.calibrationComputed && !FiguresFinite(r))) {
        std::fprintf(stderr,
                     "azimbra-replay: the fit produced figures that are not numbers "
                     "(records %u, samples %u, result %d)\n",
                     r.records, r.samples, r.result);
        return 3;
    }
    // The certificate is written before any output, so a failed write exits with 1 and leaves
    // stdout empty.
    if (certificate) {
        // The page is drawn with the toolkit's fonts and PDF writer; no window is shown.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The application object exists only inside this block and is destroyed after the
        // certificate is written. Argument parsing is already finished, so any arguments Qt takes
        // out of argv no longer matter.
        QGuiApplication app(argc, argv);
        // The toolkit takes the locale's decimal comma for the C library too; every number this
        // tool prints or writes keeps its decimal point.
        std::setlocale(LC_NUMERIC, "C");
        std::string error;
        if (!WriteReplayCertificate(certificate, CertificateFromReplay(path, contents, r, allCells),
                                    error)) {
            std::fprintf(stderr, "azimbra-replay: %s\n", error.c_str());
            return 1;
        }
    }
    const EvaluationResults& e = r.outputs.evaluation;
    // The JSON object is built across several printf calls, and this branch returns before any
    // text output.
    if (json) {
        // skippedBytes comes from the stream reader, while the other counts come from the replay.
        std::printf("{\"records\":%u,\"samples\":%u,\"undecodable\":%u,\"skippedBytes\":%u,"
                    "\"result\":%d,\"resultText\":\"%s\",\"state\":%u,\"passes\":%u,"
                    "\"change\":%.9g,\"calibrationComputed\":%s,\"verified\":%s,\"matrix\":[",
                    r.records, r.samples, r.undecodable, contents.skippedBytes, r.result,
                    ResultName(r.result), r.state, r.passes, r.change,
                    r.calibrationComputed ? "true" : "false", r.verified ? "true" : "false");
        PrintArray(r.outputs.C, 9, true);
        std::printf("],\"offset\":[");
        PrintArray(r.outputs.o, 3, true);
        // A figure the replay could not compute is null, never a 0 that reads as a perfect one.
        const bool cal = r.calibrationComputed, ver = r.verified;
        // tiltSpan is gated on the calibration, not on the verification, because it describes the
        // samples the calibration was fitted to.
        std::printf("],\"calibrationPercent\":%s,\"coefficients\":%s,\"typicalError\":%s,"
                    "\"curveMaximum\":%s,\"verificationPercent\":%s,\"dipAngle\":%s,"
                    "\"verificationCoefficients\":%s,\"verificationTypicalError\":%s,"
                    "\"verificationCurveMaximum\":%s,\"tiltSpan\":%s,\"allCells\":%s",
                    JsonOrNull(cal, e.calibrationPercent).c_str(),
                    JsonArrayOrNull(cal, e.calibration, kCoefCount).c_str(),
                    JsonOrNull(cal, TypicalError(e.calibration)).c_str(),
                    JsonOrNull(cal, CurveMaximum(e.calibration)).c_str(),
                    JsonOrNull(ver, e.verificationPercent).c_str(),
                    JsonOrNull(ver, e.dipAngle).c_str(),
                    JsonArrayOrNull(ver, e.verification, kCoefCount).c_str(),
                    JsonOrNull(ver, TypicalError(e.verification)).c_str(),
                    JsonOrNull(ver, CurveMaximum(e.verification)).c_str(),
                    JsonOrNull(cal, e.calibrationTiltSpan).c_str(), allCells ? "true" : "false");
        const RefitCheck& refit = e.refit;
        // The check is reported only when the replay verified and a refit was computed. In a
        // level-only check, the mean and the tilted figures are null, because the refit had no
        // tilted samples to measure them on.
        const bool checked = ver && refit.computed;
        std::printf(",\"check\":{\"computed\":%s,\"levelOnly\":%s,\"samples\":%u,"
                    "\"levelRms\":%s,\"levelMax\":%s,\"levelMean\":%s,\"tiltedRms\":%s,"
                    "\"tiltedMax\":%s,\"sigma\":%s,\"allowance\":%s}",
                    checked ? "true" : "false", refit.levelOnly ? "true" : "false", refit.samples,
                    JsonOrNull(checked, refit.levelRms).c_str(),
                    JsonOrNull(checked, refit.levelMax).c_str(),
                    JsonOrNull(checked && !refit.levelOnly, refit.levelMean).c_str(),
                    JsonOrNull(checked && !refit.levelOnly, refit.tiltedRms).c_str(),
                    JsonOrNull(checked && !refit.levelOnly, refit.tiltedMax).c_str(),
                    JsonOrNull(checked, refit.Sigma()).c_str(),
                    JsonOrNull(checked, refit.Allowance()).c_str());
        // The run's own verification figures are included only when the sidecar recorded them.
        // They are printed as stored, without the null gating used for the replay's own figures.
        if (haveSidecar && sidecar.hasVerification) {
            std::printf(",\"runVerificationPercent\":%.9g,\"runDipAngle\":%.9g,"
                        "\"runVerificationCoefficients\":[",
                        sidecar.verificationPercent, sidecar.dipAngle);
            PrintArray(sidecar.verification, kCoefCount, true);
            std::printf("],\"runVerificationTypicalError\":%.9g",
                        TypicalError(sidecar.verification));
        }
        std::printf("}\n");
        // The exit status depends only on the engine result: a replay that did not verify still
        // exits 0 unless the result code is negative.
        return r.result < 0 ? 3 : 0;
    }
    std::printf("records %u, samples %u, undecodable %u, skipped bytes %u\n", r.records, r.samples,
                r.undecodable, contents.skippedBytes);
    // The text output shows the field calibration actually used for the replay, with its source,
    // so a run that fell back to identity is visible.
    std::printf("field calibration in force (from %s):", source);
    PrintArray(matrix, 9, false);
    std::printf(" / ");
    PrintArray(offset, 3, false);
    std::printf("\nfit over %s\n", allCells ? "all cells" : "the best cell of each heading column");
    std::printf("result %d (%s), state %u, calibration passes %u, last passes %u, last change %.3g\n",
                r.result, ResultName(r.result), r.state, r.calibrationPasses, r.passes, r.change);
    // With no calibration, the new matrix and coefficients are not printed, because they are not
    // results.
    if (!r.calibrationComputed) {
        std::printf("no calibration was computed\n");
        return r.result < 0 ? 3 : 0;
    }
    std::printf("new matrix:");
    PrintArray(r.outputs.C, 9, false);
    std::printf("\nnew offset:");
    PrintArray(r.outputs.o, 3, false);
    std::printf("\ncalibration: percent %u, tilt span %.1f deg\n", e.calibrationPercent,
                e.calibrationTiltSpan);
    PrintCoefficients(e.calibration);
    // The run's verification from the sidecar is printed before the replay's, so the two can be
    // compared line by line.
    if (haveSidecar && sidecar.hasVerification) {
        std::printf("verification of the run (from %s): percent %.0f, dip angle %.3f\n",
                    sidecarPath.c_str(), sidecar.verificationPercent, sidecar.dipAngle);
        PrintCoefficients(sidecar.verification);
    }
    if (!r.verified) {
        std::printf("verification: not completed on the recorded samples\n");
        return r.result < 0 ? 3 : 0;
    }
    // The stream ends with the calibration cycle: the run's own verification samples are not in
    // it, so these figures come from the recorded samples seen through the new calibration.
    std::printf("verification on the recorded samples (the run verified on fresh ones): "
                "percent %u, dip angle %.3f\n",
                e.verificationPercent, e.dipAngle);
    PrintCoefficients(e.verification);
    // The summary is given the verification's typical error along with the refit, so it can set
    // the check beside that figure.
    std::printf("%s\n", RefitCheckSummary(e.refit, TypicalError(e.verification)).c_str());
    std::printf("  (the check refits the recorded samples the new calibration was fitted to, not "
                "fresh ones: it cannot show the error their own noise put into the calibration)\n");
    // An unobserved rotation takes precedence: the level-only note is printed only when the
    // rotation was observed.
    const RotationCheck check = CheckRotation(e);
    if (check.unobserved)
        std::printf("the samples cannot vouch for the %.1f deg rotation this calibration applies: "
                    "the program asks before storing it\n",
                    check.rotation);
    else if (check.levelOnly)
        std::printf("level turns only: the constant heading offset and the tilted error were not "
                    "measured\n");
    return r.result < 0 ? 3 : 0;
}
