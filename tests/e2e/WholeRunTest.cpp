// A whole calibration on virtual time: Start, pitched turns until the chart is covered, the fit,
// verification, the store, the result items and files, and the stream file of the run.
#include <cstring>
#include <fstream>
#include <regex>

#include "PhysicalInstrument.h"
#include "calibration/Replay.h"
#include "compass/CompassSession.h"
#include "link/DiagnosticStream.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "sim/Physics.h"
#include "text/Text.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

TEST(WholeRun, CalibratesStoresVerifiesAndWritesEveryRecord) {
    CPhysics physics(MildIron(), COperator(PitchedTurns()));
    CHoldWhenTold held(physics);
    CompassSession s({}, &held);
    ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
    ASSERT_EQ(std::memcmp(s.instrument.StoredCalibration().fieldMag.matrix,
                          physics.FactoryCalibration().fieldMag.matrix, 36),
              0);
    const HeadingErrorStats before =
        physics.TrueHeadingError(s.instrument.CalibrationInForce().fieldMag.matrix,
                                 s.instrument.CalibrationInForce().fieldMag.offset);

    // Every question is answered Yes; the final box is the moment to press Start again.
    size_t writesWhileConcluding = 0, writesAfterPress = 0;
    bool pressedWhileConcluding = false;
    s.script.AnswerWith([&](const MessageBoxRecord& box) {
        if (box.text.rfind(u"Calibration Complete.", 0) == 0) {
            writesWhileConcluding = s.simPort.Writes().size();
            s.page->OnBnClickedStartCalibration();
            writesAfterPress = s.simPort.Writes().size();
            pressedWhileConcluding = true;
        }
        return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
    });

    ASSERT_TRUE(s.page->ClickItem(cp::kYes));
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.page->HasSamplingThread());
    ASSERT_TRUE(
        WaitUntil([&] { return s.page->Step().Concluded() && s.page->SamplingStopped(); }, 300000))
        << "the run did not conclude; boxes so far: " << s.Boxes().size();
    ServeGuiCalls();

    // The sequence of boxes the operator saw.
    std::vector<std::u16string> texts = s.BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.front(), LoadLocalizedString(35092));
    EXPECT_EQ(texts.back().rfind(u"Calibration Complete.  Calculated calibration error = ", 0), 0u);
    EXPECT_TRUE(pressedWhileConcluding);
    EXPECT_EQ(writesAfterPress, writesWhileConcluding) << "Start must do nothing while concluding";

    // Stored in the instrument exactly as fitted, and better than before.
    EXPECT_EQ(s.page->CalibrationState(), kCalStateStored);
    const EngineOutputs& fit = s.page->Step().Outputs();
    const KobCalData& stored = s.instrument.StoredCalibration();
    EXPECT_EQ(std::memcmp(stored.fieldMag.matrix, fit.C, sizeof fit.C), 0);
    EXPECT_EQ(std::memcmp(stored.fieldMag.offset, fit.o, sizeof fit.o), 0);
    const HeadingErrorStats after =
        physics.TrueHeadingError(stored.fieldMag.matrix, stored.fieldMag.offset);
    std::printf("true level heading error rms %.3f -> %.3f degrees\n", before.levelRms,
                after.levelRms);
    EXPECT_LT(after.levelRms, 0.5);

    // Two result items: the calibration, then the evaluation, each stamped.
    const std::vector<ResultItem> items = s.page->Results();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, kResultCalibration);
    EXPECT_EQ(items[1].type, kResultEvaluation);
    const std::regex stamp(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\r\n)");
    for (const ResultItem& item : items)
        EXPECT_TRUE(std::regex_match(Utf16ToUtf8(item.timeStamp), stamp));
    EXPECT_NE(items[0].text.find(u"New Calibration with Typical Error"), std::u16string::npos);

    // The window is idle again, the instrument back in command mode with its own selection.
    EXPECT_EQ(s.page->GetItemText(cp::kStart), LoadLocalizedString(35075));
    EXPECT_TRUE(s.page->IsItemEnabled(cp::kClose));
    EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
    EXPECT_EQ(s.instrument.Selection().mask1, 0x7u);

    // Result files beside each other in the current directory.
    EXPECT_TRUE(s.scratch.Has("CalibrationOLD.CAL"));
    EXPECT_TRUE(s.scratch.Has("CalibrationResultsOLD.TXT"));

    // The stream holds the calibration cycle's responses, scored where the engine scored them,
    // and the coverage trailer written when that cycle ended.
    StreamContents stream;
    std::string error;
    ASSERT_TRUE(ReadDiagnosticStream("StreamOLD.CMP", stream, error)) << error;
    ASSERT_GT(stream.records.size(), 100u);
    size_t scored = 0;
    for (const StreamRecord& r : stream.records) {
        EXPECT_EQ(r.frameId, KOB_FRM_RSP_DATA_ELEMENTS);
        EXPECT_TRUE(r.hasPair);
        scored += r.scored ? 1 : 0;
    }
    // Samples are paired: about every second one is scored.
    EXPECT_GT(scored, stream.records.size() / 3);
    EXPECT_LT(scored, stream.records.size());
    EXPECT_EQ(stream.skippedBytes, 0u);
    ASSERT_TRUE(stream.hasTrailer);
    EXPECT_EQ(stream.trailerRows, 8);
    EXPECT_EQ(stream.trailerColumns, 12);
    int filled = 0;
    for (uint8_t cell : stream.cells)
        filled += cell != 0 ? 1 : 0;
    EXPECT_GE(filled, 4 * 12) << "four pitches in every heading column";

    // The run's own files reproduce the calibration it stored, with no number typed: the
    // sidecar holds the field calibration in force while sampling and the fit variant.
    StreamSidecar sidecar;
    ASSERT_TRUE(ReadStreamSidecar(StreamSidecarPath("StreamOLD.CMP"), sidecar, error)) << error;
    EXPECT_TRUE(sidecar.allCells);
    EXPECT_EQ(std::memcmp(sidecar.matrix, physics.FactoryCalibration().fieldMag.matrix, 36), 0);
    const ReplayResult replay =
        ReplayStream(stream, sidecar.matrix, sidecar.offset, sidecar.allCells);
    ASSERT_TRUE(replay.calibrationComputed);
    EXPECT_TRUE(replay.verified);
    EXPECT_EQ(std::memcmp(replay.outputs.C, stored.fieldMag.matrix, 36), 0);
    EXPECT_EQ(std::memcmp(replay.outputs.o, stored.fieldMag.offset, 12), 0);
    EXPECT_EQ(std::memcmp(replay.outputs.evaluation.calibration, fit.evaluation.calibration,
                          sizeof fit.evaluation.calibration),
              0);
    EXPECT_LT(TypicalError(replay.outputs.evaluation.verification), 0.3f);
    // The run's own verification, taken on samples the stream does not hold, is beside it.
    ASSERT_TRUE(sidecar.hasVerification);
    EXPECT_EQ(
        std::memcmp(sidecar.verification, fit.evaluation.verification, sizeof sidecar.verification),
        0);
    EXPECT_EQ(sidecar.dipAngle, fit.evaluation.dipAngle);

    // With a calibration stored, a later Stop asks nothing. The instrument stands still, so the
    // later run cannot cover the chart and end a cycle of its own meanwhile.
    held.Hold();
    const size_t boxes = s.Boxes().size();
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.RunCycles(2));
    s.page->OnBnClickedStartCalibration();
    EXPECT_EQ(s.Boxes().size(), boxes) << Utf16ToUtf8(s.BoxTexts().back());
    EXPECT_FALSE(s.page->HasSamplingThread());
    EXPECT_EQ(s.script.Unexpected(), 0);
}

} // namespace
