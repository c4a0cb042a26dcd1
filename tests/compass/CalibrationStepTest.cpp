// The calibration step against a recording window: the questions before storing, what is stored
// and appended, the messages at the end of a cycle, and the loaded check of the record.
#include "calibration/CalibrationStep.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

#include <gtest/gtest.h>

#include "calibration/Engine.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

using namespace azimbra;

namespace {

// Stands in for the window the step talks to: every call is recorded for the tests to inspect,
// questions are answered from a queue, and the store returns whatever outcome the test set
// beforehand.
class CRecordingHost : public ICalibrationHost {
public:
    // An empty queue answers No, so a case that lists no answers also covers a question left
    // unanswered.
    std::deque<bool> answers; // for Ask, in order
    // Defaults to a successful store; the store-failure test replaces it in each case.
    StoreOutcome storeOutcome = StoreOutcome::Stored;
    std::vector<std::u16string> asked, told;
    std::vector<AskDefault> askedDefaults;
    std::vector<uint32_t> toldCaptions;
    std::vector<int32_t> itemTypes;
    std::vector<std::u16string> itemTexts;
    // Each counter is compared against 0 or 1, so a test can tell that an action happened exactly
    // once or not at all.
    int stores = 0, restores = 0, idles = 0, resets = 0, stops = 0;
    bool filesWritten = false, filesAccepted = false;
    // Keeps the matrix that reached the store, so a test can check which matrix was sent.
    float storedMatrix[9] = {};
    uint32_t rows = 1;

    bool LockStep() override { return true; }
    void UnlockStep() override {}
    bool Ask(const std::u16string& text, uint32_t captionId, AskDefault preferred) override {
        // Every question the step asks must carry this one caption id; any other id fails the test
        // at the call itself.
        EXPECT_EQ(captionId, 35085u);
        asked.push_back(text);
        askedDefaults.push_back(preferred);
        // With no answer queued the question counts as No.
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void Tell(const std::u16string& text, uint32_t captionId, StepIcon) override {
        told.push_back(text);
        toldCaptions.push_back(captionId);
    }
    void SetGridSize(uint8_t, uint8_t) override {}
    void CheckColumnEntry(uint16_t) override {}
    void UpdateCell(uint16_t, uint16_t, uint8_t) override {}
    void ResetCoverage() override { ++resets; }
    // Reports no coverage in any of the 96 cells.
    void CoverageCells(int32_t cells[96]) override { std::fill(cells, cells + 96, 0); }
    uint32_t DisplayedRows() const override { return rows; }
    bool FileFlag() const override { return false; }
    void SetStepBusy(bool) override {}
    void StopSampling() override { ++stops; }
    // The offset argument is ignored. The call is counted and the matrix kept even when the
    // returned outcome is a refusal.
    StoreOutcome StoreFieldCalibration(const float (&m)[9], const float (&)[3]) override {
        ++stores;
        std::copy(m, m + 9, storedMatrix);
        return storeOutcome;
    }
    void AppendResultItem(int32_t type, const std::u16string& text) override {
        itemTypes.push_back(type);
        itemTexts.push_back(text);
    }
    void RestoreOutputAndWake() override { ++restores; }
    // Only whether files were written and whether they mark acceptance are kept; the two numbers
    // and the text are dropped.
    void SaveResultFiles(bool accepted, double, double, const std::u16string&) override {
        filesWritten = true;
        filesAccepted = accepted;
    }
    void ReturnToIdle() override { ++idles; }
};

// A verified engine answer: prior error from (c1, c2), verification one-cycle amplitude b1
// (phase 0, no two-cycle term: new error and curve maximum are both b1), a usable matrix.
EngineOutputs Verified(float c1, float c2, float b1) {
    EngineOutputs out;
    out.state = kEngDone;
    out.result = kEngVerified;
    out.evaluation.calibration[kCoefOneCycle] = c1;
    out.evaluation.calibration[kCoefTwoCycle] = c2;
    out.evaluation.verification[kCoefOneCycle] = b1;
    // A non-singular matrix whose first element, 1.1, lets the stored case confirm that this
    // matrix reached the store.
    const float C[9] = {1.1f, 0.02f, 0, -0.01f, 0.95f, 0, 0, 0, 1.0f};
    std::copy(C, C + 9, out.C);
    // A finite offset; the store-failure test overwrites it with NaN to make the output unusable.
    out.o[0] = 12.0f;
    out.evaluation.calibrationTiltSpan = 36.0f; // pitched turns: the rotation is observed
    return out;
}

// The result text carries this line only when the new calibration was stored.
const std::u16string kSavedLine = u"New Calibration with Typical Error";

// Each case runs Conclude once on a fresh host and record, then checks which questions came and in
// what order, whether the store happened, the order of the two result items and the messages
// shown.
TEST(CalibrationStep, ConclusionAsksWhereNeededAndStoresOnlyWhatWasAccepted) {
    // This sits just under 2.0499, which FormatTenth shows as 2.0. The error therefore stays
    // within the 2.0° limit and no question comes.
    const float justBelow = std::nextafter(2.0499f, 0.0f); // the largest float not above 2.0499
    struct Case {
        const char* name;
        float c1, c2, b1;
        std::deque<bool> answers;
        std::vector<std::u16string> questions;
        bool stored;
    };
    // Expected for a new error of 1.50 against a saved 1.00, which comes from the cases with c1
    // 1.0, c2 0 and b1 1.5.
    const std::u16string worse = u"This calibration (1.50\u00B0) is worse than the one saved "
                                 u"(1.00\u00B0).  Are you sure you want to overwrite?";
    // Asked when the new error, shown to one decimal, is above 2.0. A b1 of 2.06 shows as 2.1 and
    // brings this question.
    const std::u16string above = u"The calibration 2.1\u00B0 error exceeds the maximum "
                                 u"recommended error of 2.0\u00B0.  Are you sure you want to "
                                 u"overwrite?";
    // In the equal case 0.6 and 0.8 give a prior error of 1.0, the same as b1, so nothing is
    // asked. With c1 3.0 the prior is above every new error here, so only the limit question can
    // come.
    const Case cases[] = {
        {"new error equal to prior", 0.6f, 0.8f, 1.0f, {}, {}, true},
        {"E just at the limit", 3.0f, 0.0f, justBelow, {}, {}, true},
        {"E of 2.06, Yes", 3.0f, 0.0f, 2.06f, {true}, {above}, true},
        {"E of 2.06, No", 3.0f, 0.0f, 2.06f, {false}, {above}, false},
        {"worse, Yes", 1.0f, 0.0f, 1.5f, {true}, {worse}, true},
        {"worse, No: the limit is not asked", 1.0f, 0.0f, 1.5f, {false}, {worse}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingHost host;
        host.answers = c.answers;
        KobCalData record;
        CCalibrationStep step(host, record);
        // Conclude runs the whole ending on its own. The questions, the store, the result items,
        // the files and the return to idle are all seen only through the host.
        step.Conclude(Verified(c.c1, c.c2, c.b1));

        EXPECT_EQ(host.asked, c.questions);
        // These two questions keep Yes as what Enter answers.
        EXPECT_EQ(host.askedDefaults, std::vector<AskDefault>(c.questions.size(), AskDefault::Yes));
        EXPECT_EQ(host.stores, c.stored ? 1 : 0);
        // Two result items are appended whether or not the calibration was stored.
        ASSERT_EQ(host.itemTypes.size(), 2u);
        // Stored: calibration item first; otherwise evaluation first.
        EXPECT_EQ(host.itemTypes[0], c.stored ? kStepItemCalibration : kStepItemEvaluation);
        // Picks the calibration item's text wherever it sits, then checks that the saved line
        // appears exactly when the store went ahead.
        const std::u16string& calText =
            host.itemTexts[host.itemTypes[0] == kStepItemCalibration ? 0 : 1];
        EXPECT_EQ(calText.find(kSavedLine) != std::u16string::npos, c.stored);
        // Files are written in every case; only their accepted flag follows the store.
        EXPECT_EQ(host.filesWritten, true);
        EXPECT_EQ(host.filesAccepted, c.stored);
        EXPECT_EQ(host.restores, 1);
        EXPECT_EQ(host.idles, 1);
        // A stored calibration brings exactly one completion message, and the host holds the
        // matrix Verified built. A declined one tells nothing at all.
        if (c.stored) {
            ASSERT_EQ(host.told.size(), 1u);
            EXPECT_EQ(
                host.told[0].rfind(u"Calibration Complete.  Calculated calibration error = ", 0),
                0u);
            EXPECT_EQ(host.storedMatrix[0], 1.1f);
        } else {
            EXPECT_TRUE(host.told.empty());
        }
    }
}

// The check by a converged refit: a line of its own under the completion message, never in the
// result texts, and a warning line where it finds far more than the Typical Error.
TEST(CalibrationStep, TheCompletionMessageEndsWithTheCheck) {
    // line is the text expected after the completion message; warning says whether the warning
    // text must appear as well.
    struct Case {
        const char* name;
        RefitCheck check;
        std::u16string line; // empty: no line
        bool warning;
    };
    // A computed check over 48 samples. The far and level checks are copies of it with a field or
    // two changed.
    RefitCheck tilted;
    tilted.computed = true;
    tilted.samples = 48;
    tilted.tiltedRms = 0.03;
    tilted.tiltedSigma = 0.01;
    // An RMS of 0.3 is three times the Typical Error of 0.1 set below, far enough to bring the
    // warning; the tilted case at 0.03 is below it.
    RefitCheck far = tilted;
    far.tiltedRms = 0.3;
    // Level turns switch the line to the level RMS about its mean.
    RefitCheck level = tilted;
    level.levelOnly = true;
    level.levelRms = 0.02;
    level.levelSigma = 0.02;
    // Not computed and with only a few samples; the line is then the localized not-computed text.
    RefitCheck failed;
    failed.samples = 5;
    const std::u16string notComputed = LoadLocalizedString(ids::kRefitCheckNotComputed);
    // In each computed case the expected bound equals RMS plus 1.5 sigma: 0.03 + 1.5 × 0.01 =
    // 0.045, 0.3 + 0.015 = 0.315 and 0.02 + 0.03 = 0.050.
    const Case cases[] = {
        {"tilted",
         tilted,
         u"Check by a converged refit: tilted heading error 0.030\u00B0 RMS, at most 0.045\u00B0 "
         u"allowing for noise.",
         false},
        {"far above the Typical Error", far,
         u"Check by a converged refit: tilted heading error 0.300\u00B0 RMS, at most 0.315\u00B0",
         true},
        {"level turns", level,
         u"Check by a converged refit: level heading error 0.020\u00B0 RMS about its mean, at most "
         u"0.050\u00B0",
         false},
        {"not computed", failed, notComputed, false},
        {"no verification samples", RefitCheck{}, u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingHost host;
        KobCalData record;
        CCalibrationStep step(host, record);
        EngineOutputs out = Verified(1.0f, 0.0f, 0.1f); // Typical Error 0.1
        out.evaluation.refit = c.check;
        step.Conclude(out);
        ASSERT_EQ(host.told.size(), 1u);
        const std::u16string& told = host.told[0];
        EXPECT_EQ(told.rfind(u"Calibration Complete.  Calculated calibration error = ", 0), 0u);
        // With no line expected, the check must be absent. Otherwise the line must start a
        // paragraph of its own after a blank line, matched on its first 20 characters.
        if (c.line.empty())
            EXPECT_EQ(told.find(u"Check by"), std::u16string::npos) << Utf16ToUtf8(told);
        else
            EXPECT_NE(told.find(u"\n\n" + c.line.substr(0, 20)), std::u16string::npos);
        // For an empty line this find always succeeds at position 0, so the check only has force
        // in the cases that have a line.
        EXPECT_NE(told.find(c.line), std::u16string::npos) << Utf16ToUtf8(told);
        EXPECT_EQ(told.find(LoadLocalizedString(ids::kRefitCheckWarning)) != std::u16string::npos,
                  c.warning);
        for (const std::u16string& t : host.itemTexts)
            EXPECT_EQ(t.find(u"Check by"), std::u16string::npos) << "result texts stay as they are";
    }
}

// Each case makes the store refused or the output unusable. It then checks that no success message
// or saved line appears, that the result texts say what the instrument holds, and that files are
// written as not accepted.
TEST(CalibrationStep, AFailedOrRefusedStoreIsNotReportedAsSuccess) {
    struct Case {
        const char* name;
        StoreOutcome outcome;
        float matrixScale; // 0 makes the new matrix singular
        float offset0;
        int stores;
        std::u16string told;  // the one message shown by the step itself
        std::u16string holds; // what the result texts say the instrument holds
    };
    // Result text for a refusal after which the previous calibration is back. It is also expected
    // when the store was never sent.
    const std::u16string kept = LoadLocalizedString(37003);
    // Result text for when the previous calibration could not be confirmed.
    const std::u16string unknown = LoadLocalizedString(37004);
    const Case cases[] = {
        {"refused, previous back", StoreOutcome::PreviousKept, 1.0f, 0.0f, 1, u"", kept},
        {"refused, previous unconfirmed", StoreOutcome::Unknown, 1.0f, 0.0f, 1, u"", unknown},
        {"singular matrix never sent", StoreOutcome::Stored, 0.0f, 0.0f, 0,
         u"FAILED TO STORE!! [0,0,0,2,2,2]", kept},
        {"non-finite offset never sent", StoreOutcome::Stored, 1.0f,
         std::numeric_limits<float>::quiet_NaN(), 0, u"FAILED TO STORE!! [0,0,0,2,2,2]", kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingHost host;
        host.storeOutcome = c.outcome;
        KobCalData record;
        CCalibrationStep step(host, record);
        EngineOutputs out = Verified(1.0f, 0.0f, 0.5f);
        // A scale of 0 zeroes the whole matrix; a scale of 1 leaves it as Verified built it.
        for (float& v : out.C)
            v *= c.matrixScale;
        // Zero keeps the offset finite; NaN makes it unusable.
        out.o[0] = c.offset0;
        step.Conclude(out);
        // A refused store still reaches the host once, while an unusable matrix or offset never
        // reaches it.
        EXPECT_EQ(host.stores, c.stores);
        if (c.told.empty())
            EXPECT_TRUE(host.told.empty()); // the window showed the store's own failure
        else
            EXPECT_EQ(host.told, std::vector<std::u16string>{c.told});
        ASSERT_EQ(host.itemTypes.size(), 2u);
        // With nothing stored, the evaluation item comes first.
        EXPECT_EQ(host.itemTypes[0], kStepItemEvaluation);
        for (const std::u16string& t : host.itemTexts) {
            EXPECT_EQ(t.find(kSavedLine), std::u16string::npos);
            EXPECT_NE(t.find(c.holds), std::u16string::npos) << Utf16ToUtf8(t);
        }
        EXPECT_TRUE(host.filesWritten);
        EXPECT_FALSE(host.filesAccepted);
        EXPECT_EQ(host.idles, 1);
    }
}

TEST(CalibrationStep, ARotationTheSamplesCannotVouchForIsAskedAboutAndLevelRunsSaySo) {
    // Rotation: the calibration fit's Offset; tilt: the span of the calibration samples;
    // verification: the verification fit's Offset.
    struct Case {
        const char* name;
        float rotation, tilt, verification;
        std::deque<bool> answers;
        bool asked, stored, note;
    };
    // A tilt of 36 marks pitched turns and about 2 marks level ones. For level runs a rotation of
    // 1.0 passes unasked, while 1.5 and -2.9 are asked. For pitched runs -4.6 passes with a
    // verification offset of 0.05, while 2.0 is asked because of an offset of 0.8.
    const Case cases[] = {
        {"pitched, large rotation pinned down", -4.6f, 36.0f, 0.05f, {}, false, true, false},
        {"pitched, verification offset unsure", 2.0f, 36.0f, 0.8f, {false}, true, false, false},
        {"level, small rotation", 0.4f, 2.1f, 0.9f, {}, false, true, true},
        {"level, just at the limit", 1.0f, 2.1f, 0.0f, {}, false, true, true},
        {"level, rotation above the limit, No", -2.9f, 2.1f, 0.77f, {false}, true, false, false},
        {"level, rotation above the limit, Yes", 1.5f, 2.1f, 0.1f, {true}, true, true, false},
        {"level, unanswered", 3.4f, 2.0f, 7.0f, {}, true, false, false},
    };
    const std::u16string question = LoadLocalizedString(37000);
    const std::u16string note = LoadLocalizedString(37001);
    // In the unanswered case the empty queue answers No, so nothing is stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingHost host;
        host.answers = c.answers;
        KobCalData record;
        CCalibrationStep step(host, record);
        EngineOutputs out = Verified(1.0f, 0.0f, 0.5f);
        out.evaluation.calibration[kCoefOffset] = c.rotation;
        out.evaluation.calibrationTiltSpan = c.tilt;
        out.evaluation.verification[kCoefOffset] = c.verification;
        step.Conclude(out);

        ASSERT_EQ(host.asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // The expected question is built as the step shows the rotation: to one decimal,
            // filled into the localized text by FormatStrings.
            char degrees[16];
            std::snprintf(degrees, sizeof degrees, "%.1f", c.rotation);
            const std::u16string expected = FormatStrings(question, NarrowToUtf16(degrees));
            EXPECT_EQ(host.asked[0], expected);
            EXPECT_NE(host.asked[0].find(u"Use Pitch/Roll?"), std::u16string::npos);
            EXPECT_EQ(host.askedDefaults[0], AskDefault::No) << "Enter must not store it";
        }
        EXPECT_EQ(host.stores, c.stored ? 1 : 0);
        // The level-only note: once, in the completion box when stored, else on its own; never
        // after the question, which says it already.
        int notes = 0;
        for (const std::u16string& t : host.told)
            notes += t.find(note) != std::u16string::npos ? 1 : 0;
        EXPECT_EQ(notes, c.note ? 1 : 0);
        // A stored run shows exactly one message, so the level note shares the completion box
        // instead of adding a second one.
        if (c.stored) {
            EXPECT_EQ(host.told.size(), 1u);
        }
    }
}

TEST(CalibrationStep, CycleEndShowsTheEnginesAnswerAndClearsTheCoverage) {
    struct Case {
        int8_t result;
        uint8_t state;
        std::u16string text;
    };
    // Negative results end the run, except the aborted result, which tells nothing. An unknown
    // code such as -7 gets a generated text that includes the code, and 0 with a computed state
    // gets its own text.
    const Case cases[] = {
        {kEngNoConvergence, kEngIdle, LoadLocalizedString(35090)},
        {-2, kEngComputed, LoadLocalizedString(35089)},
        {-1, kEngIdle, LoadLocalizedString(35088)},
        {kEngAborted, kEngIdle, u""},
        {-5, kEngIdle, LoadLocalizedString(37002)},
        {-7, kEngIdle, u"Unknown result code during the calibration: -7."},
        {0, kEngComputed, LoadLocalizedString(35092)},
    };
    // A valid record with an identity diagonal, which CalibrationLoaded accepts, so no message
    // about a missing record is added.
    KobCalData loaded;
    loaded.valid = 1;
    loaded.fieldMag.matrix[0] = loaded.fieldMag.matrix[4] = loaded.fieldMag.matrix[8] = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        CRecordingHost host;
        CCalibrationStep step(host, loaded);
        EngineOutputs out;
        out.result = c.result;
        out.state = c.state;
        step.EndCycle(out);
        if (c.text.empty())
            EXPECT_TRUE(host.told.empty());
        else
            EXPECT_EQ(host.told, std::vector<std::u16string>{c.text});
        // Every message on the cycle-end path uses the same caption.
        for (uint32_t caption : host.toldCaptions)
            EXPECT_EQ(caption, 35085u);
        // Coverage is cleared once in every case, the aborted one included.
        EXPECT_EQ(host.resets, 1);
        // An engine error ends the run, as its text says: sampling stops, the module gets its
        // own selection back and the instrument its command mode, and the window goes idle.
        const int ends = c.result < 0 && c.result != kEngAborted ? 1 : 0;
        EXPECT_EQ(host.stops, ends);
        EXPECT_EQ(host.restores, ends);
        EXPECT_EQ(host.idles, ends);
    }
    // A record that was never read first says so.
    CRecordingHost host;
    KobCalData missing;
    CCalibrationStep step(host, missing);
    EngineOutputs out;
    out.result = -2;
    out.state = kEngComputed;
    step.EndCycle(out);
    EXPECT_EQ(host.told, (std::vector<std::u16string>{LoadLocalizedString(35087),
                                                      LoadLocalizedString(35089)}));
}

TEST(CalibrationStep, EndOfCycleWithAnEmptyColumnWarnsAndCollectingGoesOn) {
    // ResetEngine is called outside the step at both ends, so the engine starts empty and leaves
    // no samples behind for later tests.
    ResetEngine();
    CRecordingHost host;
    KobCalData record;
    CCalibrationStep step(host, record);
    // Every sample has the same heading, so the cycle ends with columns that received nothing.
    EngineSample sample;
    sample.heading = 45.0f;
    sample.timeStep = 600.0f;
    // Four such samples leave the engine collecting, as the assertion below requires before the
    // cycle is ended.
    for (int i = 0; i < 4; ++i)
        step.Run(kStepSample, &sample);
    ASSERT_EQ(step.Outputs().state, kEngCollecting);
    // Ending the cycle warns with its own text and caption. It keeps collecting and leaves the
    // coverage alone, as resets stays at 0.
    step.Run(kStepEndCycle);
    EXPECT_EQ(host.told, std::vector<std::u16string>{LoadLocalizedString(35081)});
    EXPECT_EQ(host.toldCaptions, std::vector<uint32_t>{35032u});
    EXPECT_EQ(step.Outputs().state, kEngCollecting);
    EXPECT_EQ(host.resets, 0);
    ResetEngine();
}

TEST(CalibrationStep, RecordCountsAsLoadedWhenItsFieldCalibrationIsUsable) {
    struct Case {
        const char* name;
        uint32_t valid;
        float m0, o0;
        bool loaded;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"identity, zero offset", 1, 1.0f, 0.0f, true},
        {"not received", 0, 1.0f, 5.0f, false},
        {"singular matrix", 1, 0.0f, 5.0f, false},
        {"infinite offset", 1, 1.0f, inf, false},
    };
    // Each case changes one thing from a usable record. valid 0 rejects even an identity matrix, 0
    // as the first element is the singular case, and an infinite offset is rejected.
    for (const Case& c : cases) {
        KobCalData r;
        r.valid = c.valid;
        r.fieldMag.matrix[0] = c.m0;
        r.fieldMag.matrix[4] = r.fieldMag.matrix[8] = 1.0f;
        r.fieldMag.offset[0] = c.o0;
        EXPECT_EQ(CalibrationLoaded(r), c.loaded) << c.name;
    }
}

TEST(CalibrationStep, MessageFormatting) {
    // Rounds to one decimal: 2.06 shows as 2.1 and 2.0499 as 2.0.
    EXPECT_EQ(FormatTenth(2.06), u"2.1");
    EXPECT_EQ(FormatTenth(2.0499), u"2.0");
    // Ten characters at most, terminator included: a huge error is cut, not overflowed.
    EXPECT_EQ(FormatTenth(123456789.0).size(), 9u);
    // Placeholders beyond the arguments given are left untouched.
    EXPECT_EQ(FormatStrings(u"a %s b %s c %s", u"1", u"2"), u"a 1 b 2 c %s");
    EXPECT_EQ(FormatTwoNumbers(u"(%.2f) (%.2f) %d", 1.5, 1.0), u"(1.50) (1.00) %d");
}

} // namespace
