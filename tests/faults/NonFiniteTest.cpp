// NaN and infinity from a broken fit or a broken sample: they never reach a result text, a
// result file or the replay tool's report as if they were figures.
#include "calibration/Evaluation.h"
#include "calibration/Replay.h"
#include "faults/Faults.h"
#include "link/DiagnosticStream.h"
#include "link/KobCodec.h"
#include "link/KobLayout.h"
#include "output/CalFiles.h"
#include "output/ResultsLog.h"
#include "text/Text.h"
#include "sim/Physics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace azimbra {
namespace {

using faults::ReadBytes;
using faults::WriteBytes;
using faults::TempFolder;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool LooksLikeNonFinite(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

EvaluationResults Figures(float value) {
    EvaluationResults r;
    r.calibrationPercent = 100;
    r.verificationPercent = 50;
    r.dipAngle = value;
    for (int i = 0; i < kCoefCount; ++i)
        r.calibration[i] = r.verification[i] = value;
    return r;
}

// Every result text with every figure NaN, infinite, or only one of them so.
TEST(NonFinite, ResultTextsShowNoNumberForAFailedFigure) {
    struct Case {
        const char* name;
        EvaluationResults results;
        double prior, fresh;
    };
    EvaluationResults oneBad = Figures(1.25f);
    oneBad.calibration[kCoefTwoCycle] = kNaN;
    oneBad.verification[kCoefOneCyclePhase] = -kInf;
    const Case cases[] = {
        {"all NaN", Figures(kNaN), std::nan(""), std::nan("")},
        {"all infinite", Figures(kInf), HUGE_VAL, -HUGE_VAL},
        {"one coefficient", oneBad, 0.5, 0.25},
        {"errors only", Figures(1.25f), std::nan(""), HUGE_VAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool flag : {false, true}) {
            const std::u16string texts[] = {
                GetCalibrationResultString(c.results, flag, c.prior, c.fresh),
                GetEvaluationResultString(c.results, flag, c.prior, c.fresh)};
            for (const std::u16string& text : texts) {
                ASSERT_FALSE(text.empty());
                const std::string narrow = Utf16ToUtf8(text);
                EXPECT_FALSE(LooksLikeNonFinite(narrow)) << narrow;
                EXPECT_NE(narrow.find("---"), std::string::npos) << narrow;
            }
        }
    }
    // Finite figures still print as numbers.
    const std::string good =
        Utf16ToUtf8(GetCalibrationResultString(Figures(1.25f), true, 0.5, 0.25));
    EXPECT_EQ(good.find("---"), std::string::npos) << good;
    EXPECT_NE(good.find("1.2"), std::string::npos) << good;
}

TEST(NonFinite, FormatNumberKeepsTheRestOfTheFormat) {
    EXPECT_EQ(FormatNumber(u"Offset: %6.2f deg", std::nan("")), u"Offset: --- deg");
    EXPECT_EQ(FormatNumber(u"%e|%g", -HUGE_VAL), u"---|%g");
    EXPECT_EQ(FormatNumber(u"%.1f", 2.25), u"2.2");
}

// The result files and the log with a NaN record and NaN figures: no "nan" on disk.
TEST(NonFinite, ResultFilesCarryNoNonFiniteNumber) {
    TempFolder folder;
    KobCalData cal{};
    cal.fieldMag.matrix[0] = kNaN;
    const std::u16string text = GetCalibrationResultString(Figures(kNaN), false, 1.0, kNaN);
    // A pair from an earlier run: the refused record must not leave a newer results text beside
    // an older .CAL, so neither rotates.
    WriteBytes(folder.Path("CalibrationOLD.CAL"), "earlier cal");
    WriteBytes(folder.Path("CalibrationResultsOLD.TXT"), "earlier text");
    const CalFilesResult result = SaveToCALResultFiles(cal, text, folder.Path() + "/", true);
    EXPECT_EQ(result.calFile, CalFileOutcome::RefusedNonFinite);
    EXPECT_EQ(result.resultsText, CalFileOutcome::WithheldWithPair);
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationOLD.CAL")), "earlier cal");
    EXPECT_EQ(ReadBytes(folder.Path("CalibrationResultsOLD.TXT")), "earlier text");
    EXPECT_EQ(folder.Count(), 2u);
    EXPECT_FALSE(LooksLikeNonFinite(Utf16ToUtf8(text)));

    ASSERT_TRUE(AppendResultsLog(folder.Path("log.txt"), {{kResultCalibration, u"t\r\n", text}}));
    EXPECT_FALSE(LooksLikeNonFinite(ReadBytes(folder.Path("log.txt"))));
}

// A data-elements response as the module sends it, with its CRC.
std::vector<uint8_t> DataFrame(const KobDataElements& e) {
    // Elements 1-6, 10-12, 16-18 and 42: what the engine is handed.
    const KobElementMasks selection{0x38E3F, 1u << (42 - 33)};
    uint8_t payload[kKobMaxPayload];
    const uint32_t n = BuildElementValuesPayload(e, selection, payload, sizeof payload);
    KobFrame frame;
    const uint32_t length = BuildFrame(KOB_FRM_RSP_DATA_ELEMENTS, payload, n, frame);
    return std::vector<uint8_t>(frame.begin(), frame.begin() + length);
}

// A pitched run on the simulated physics, with `spoil` applied to each sample.
StreamContents PhysicsStream(const std::string& path, void (*spoil)(KobDataElements&, int)) {
    OperatorConfig op;
    op.pitches = {-35.0, -10.0, 10.0, 35.0};
    CPhysics physics(PhysicsConfig{}, COperator(op));
    const KobCalData inForce = physics.FactoryCalibration();
    CDiagnosticStream& stream = CDiagnosticStream::Instance();
    EXPECT_TRUE(stream.Open(path));
    for (int i = 0; i < 450; ++i) {
        KobDataElements e;
        physics.Sample(i * 0.6, inForce, e);
        spoil(e, i);
        const std::vector<uint8_t> frame = DataFrame(e);
        stream.AppendResponse(frame.data(), static_cast<uint32_t>(frame.size()));
        stream.AppendFiller();
    }
    const int32_t cells[kStreamCells] = {};
    EXPECT_TRUE(stream.AppendTrailer(cells));
    StreamContents contents;
    std::string error;
    EXPECT_TRUE(ReadDiagnosticStream(path, contents, error)) << error;
    return contents;
}

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Samples with NaN in their float values or extreme counts: the engine either fits with finite
// figures or fails; the replay tool never prints a NaN figure as a result.
TEST(NonFinite, ReplayOfNaNSamples) {
    struct Case {
        const char* name;
        void (*spoil)(KobDataElements&, int);
    };
    const Case cases[] = {
        {"every score value NaN", [](KobDataElements& e, int) { e.aux[0] = kNaN; }},
        {"one pitch in ten NaN",
         [](KobDataElements& e, int i) {
             if (i % 10 == 3)
                 e.pitch = kNaN;
         }},
        {"accel infinite", [](KobDataElements& e, int) { e.accel[2] = kInf; }},
        {"heading NaN", [](KobDataElements& e, int) { e.heading = kNaN; }},
        {"time step NaN", [](KobDataElements& e, int) { e.timeStep = kNaN; }},
        {"mag at the integer limits",
         [](KobDataElements& e, int i) {
             e.mag[i % 3] =
                 i % 2 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
         }},
    };
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float zero[3] = {0, 0, 0};
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path("Stream.CMP");
        const StreamContents contents = PhysicsStream(path, c.spoil);
        const ReplayResult r = ReplayStream(contents, identity, zero, true);
        const bool finite = Finite(r.outputs.C, 9) && Finite(r.outputs.o, 3) &&
                            Finite(r.outputs.evaluation.calibration, kCoefCount);
        if (r.calibrationComputed && r.result >= 0) {
            EXPECT_TRUE(finite);
        }

        const std::string out = folder.Path("out.txt");
        const std::string command = std::string(AZIMBRA_BINARY_DIR) + "/tools/azimbra-replay '" +
                                    path + "' > '" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        const std::string report = ReadBytes(out);
        EXPECT_FALSE(LooksLikeNonFinite(report)) << report;
        if (!finite && r.calibrationComputed) {
            EXPECT_NE(WEXITSTATUS(status), 0) << report;
        }
    }
}

} // namespace
} // namespace azimbra
