// The calibration step against a recording window: the questions before storing, what is stored
// and appended, the messages at the end of a cycle, and the loaded check of the record.
#include "calibration/CalibrationStep.h"

#include <cmath>
#include <deque>
#include <limits>

#include <gtest/gtest.h>

#include "calibration/Engine.h"
#include "text/Strings.h"
#include "text/Text.h"

using namespace azimbra;

namespace {

class CRecordingHost : public ICalibrationHost {
public:
    std::deque<bool> answers; // for Ask, in order
    bool storeSucceeds = true;
    std::vector<std::u16string> asked, told;
    std::vector<uint32_t> toldCaptions;
    std::vector<int32_t> itemTypes;
    std::vector<std::u16string> itemTexts;
    int stores = 0, restores = 0, idles = 0, resets = 0, stops = 0;
    bool filesWritten = false, filesAccepted = false;
    float storedMatrix[9] = {};
    uint32_t rows = 1;

    bool LockStep() override { return true; }
    void UnlockStep() override {}
    bool Ask(const std::u16string& text, uint32_t captionId) override {
        EXPECT_EQ(captionId, 35085u);
        asked.push_back(text);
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
    void CoverageCells(int32_t cells[96]) override { std::fill(cells, cells + 96, 0); }
    uint32_t DisplayedRows() const override { return rows; }
    bool FileFlag() const override { return false; }
    void SetStepBusy(bool) override {}
    void StopSampling() override { ++stops; }
    bool StoreFieldCalibration(const float (&m)[9], const float (&)[3]) override {
        ++stores;
        std::copy(m, m + 9, storedMatrix);
        return storeSucceeds;
    }
    void AppendResultItem(int32_t type, const std::u16string& text) override {
        itemTypes.push_back(type);
        itemTexts.push_back(text);
    }
    void RestoreOutputAndWake() override { ++restores; }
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
    const float C[9] = {1.1f, 0.02f, 0, -0.01f, 0.95f, 0, 0, 0, 1.0f};
    std::copy(C, C + 9, out.C);
    out.o[0] = 12.0f;
    return out;
}

const std::u16string kSavedLine = u"New Calibration with Typical Error";

TEST(CalibrationStep, ConclusionAsksWhereNeededAndStoresOnlyWhatWasAccepted) {
    const float justBelow = std::nextafter(2.0499f, 0.0f); // the largest float not above 2.0499
    struct Case {
        const char* name;
        float c1, c2, b1;
        std::deque<bool> answers;
        std::vector<std::u16string> questions;
        bool stored;
    };
    const std::u16string worse = u"This calibration (1.50\u00B0) is worse than the one saved "
                                 u"(1.00\u00B0).  Are you sure you want to overwrite?";
    const std::u16string above = u"The calibration 2.1\u00B0 error exceeds the maximum "
                                 u"recommended error of 2.0\u00B0.  Are you sure you want to "
                                 u"overwrite?";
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
        step.Conclude(Verified(c.c1, c.c2, c.b1));

        EXPECT_EQ(host.asked, c.questions);
        EXPECT_EQ(host.stores, c.stored ? 1 : 0);
        ASSERT_EQ(host.itemTypes.size(), 2u);
        // Stored: calibration item first; otherwise evaluation first.
        EXPECT_EQ(host.itemTypes[0], c.stored ? kStepItemCalibration : kStepItemEvaluation);
        const std::u16string& calText =
            host.itemTexts[host.itemTypes[0] == kStepItemCalibration ? 0 : 1];
        EXPECT_EQ(calText.find(kSavedLine) != std::u16string::npos, c.stored);
        EXPECT_EQ(host.filesWritten, true);
        EXPECT_EQ(host.filesAccepted, c.stored);
        EXPECT_EQ(host.restores, 1);
        EXPECT_EQ(host.idles, 1);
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

TEST(CalibrationStep, AFailedOrRefusedStoreIsNotReportedAsSuccess) {
    struct Case {
        const char* name;
        bool storeSucceeds;
        float matrixScale; // 0 makes the new matrix singular
        float offset0;
        int stores;
        std::u16string told; // the one message shown by the step itself
    };
    const Case cases[] = {
        {"instrument refuses", false, 1.0f, 0.0f, 1, u""},
        {"singular matrix never sent", true, 0.0f, 0.0f, 0, u"FAILED TO STORE!! [0,0,0,2,2,2]"},
        {"non-finite offset never sent", true, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0,
         u"FAILED TO STORE!! [0,0,0,2,2,2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingHost host;
        host.storeSucceeds = c.storeSucceeds;
        KobCalData record;
        CCalibrationStep step(host, record);
        EngineOutputs out = Verified(1.0f, 0.0f, 0.5f);
        for (float& v : out.C)
            v *= c.matrixScale;
        out.o[0] = c.offset0;
        step.Conclude(out);
        EXPECT_EQ(host.stores, c.stores);
        if (c.told.empty())
            EXPECT_TRUE(host.told.empty()); // the window showed the store's own failure
        else
            EXPECT_EQ(host.told, std::vector<std::u16string>{c.told});
        ASSERT_EQ(host.itemTypes.size(), 2u);
        EXPECT_EQ(host.itemTypes[0], kStepItemEvaluation);
        for (const std::u16string& t : host.itemTexts)
            EXPECT_EQ(t.find(kSavedLine), std::u16string::npos);
        EXPECT_TRUE(host.filesWritten);
        EXPECT_FALSE(host.filesAccepted);
        EXPECT_EQ(host.idles, 1);
    }
}

TEST(CalibrationStep, CycleEndShowsTheEnginesAnswerAndClearsTheCoverage) {
    struct Case {
        int8_t result;
        uint8_t state;
        std::u16string text;
    };
    const Case cases[] = {
        {kEngNoConvergence, kEngIdle, LoadLocalizedString(35090)},
        {-2, kEngComputed, LoadLocalizedString(35089)},
        {-1, kEngIdle, LoadLocalizedString(35088)},
        {kEngAborted, kEngIdle, u""},
        {-5, kEngIdle, u"Unknown result code during the calibration: -5."},
        {0, kEngComputed, LoadLocalizedString(35092)},
    };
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
        for (uint32_t caption : host.toldCaptions)
            EXPECT_EQ(caption, 35085u);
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
    ResetEngine();
    CRecordingHost host;
    KobCalData record;
    CCalibrationStep step(host, record);
    EngineSample sample;
    sample.heading = 45.0f;
    sample.timeStep = 600.0f;
    for (int i = 0; i < 4; ++i)
        step.Run(kStepSample, &sample);
    ASSERT_EQ(step.Outputs().state, kEngCollecting);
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
    EXPECT_EQ(FormatTenth(2.06), u"2.1");
    EXPECT_EQ(FormatTenth(2.0499), u"2.0");
    // Ten characters at most, terminator included: a huge error is cut, not overflowed.
    EXPECT_EQ(FormatTenth(123456789.0).size(), 9u);
    EXPECT_EQ(FormatStrings(u"a %s b %s c %s", u"1", u"2"), u"a 1 b 2 c %s");
    EXPECT_EQ(FormatTwoNumbers(u"(%.2f) (%.2f) %d", 1.5, 1.0), u"(1.50) (1.00) %d");
}

} // namespace
