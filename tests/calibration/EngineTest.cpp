// The engine's states, pairing and averaging, cells, scores and keep-the-best.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/Engine.h"

namespace azimbra {
namespace {

// The working calibration every Send hands the engine: a diagonal matrix of 1e-4 and a zero
// offset.
const float kC[9] = {1e-4f, 0, 0, 0, 1e-4f, 0, 0, 0, 1e-4f};
const float kO[3] = {0, 0, 0};

// Gives a sample whose heading, pitch, roll and first magnetometer count each test chooses;
// BetterScoreReplacesEqualDoesNot reads mag0 back from the grid to see which pair a cell kept.
EngineSample At(float heading, float pitch = 0, float roll = 0, int32_t mag0 = 2500) {
    EngineSample s;
    s.heading = heading;
    s.pitch = pitch;
    s.roll = roll;
    s.accel[2] = -1.0f;
    s.mag[0] = mag0;
    s.mag[1] = 100;
    s.mag[2] = 4300;
    s.timeStep = 600;
    return s;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    // filled, phase and out are fixture members passed by reference, so each call continues from
    // what the previous one left, and tests read them after it.
    int8_t Send(int command, const EngineSample& s = EngineSample(), bool allCells = true) {
        return MagCalStep(command, s, kC, kO, allCells, filled, phase, out);
    }
    // Starts a run and leaves the engine collecting calibration samples.
    void Start() {
        // The opening sample only begins the run: filled stays 0 and the next sample opens the
        // first pair.
        Send(kCmdSample, At(0));
        ASSERT_EQ(out.state, kEngCycleBegins);
    }
    // One averaged sample: the same reading twice.
    void Pair(const EngineSample& s) {
        // phase goes to 1 on the first call and back to 0 on the second, when the averaged pair
        // lands in a cell.
        Send(kCmdSample, s);
        Send(kCmdSample, s);
    }
    uint32_t filled = 0;
    uint8_t phase = 0;
    EngineOutputs out;
};

TEST_F(EngineTest, StartCollectAndAbort) {
    EXPECT_EQ(Send(kCmdEndCycle), 0);
    EXPECT_EQ(out.state, kEngIdle) << "only a sample starts a run";
    EXPECT_EQ(Send(kCmdSample, At(10)), 0);
    EXPECT_EQ(out.state, kEngCycleBegins);
    EXPECT_EQ(filled, 0u);
    EXPECT_EQ(Send(kCmdSample, At(10)), 0);
    EXPECT_EQ(out.state, kEngCollecting);
    EXPECT_EQ(phase, 1);
    // 10 and 12 average to 11 degrees, column 0; the outputs report 12 columns of 30 degrees by 8
    // rows of 22.5 degrees.
    EXPECT_EQ(Send(kCmdSample, At(12)), 0);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(filled, 1u);
    EXPECT_EQ(out.columns, 12);
    EXPECT_EQ(out.rows, 8);
    EXPECT_EQ(Send(kCmdAbort), kEngAborted);
    EXPECT_EQ(out.state, kEngIdle);
}

TEST_F(EngineTest, AbortFromEveryStateLeavesItIdle) {
    // Zero to four samples reach idle, a begun run, a half pair, a stored pair and the next half
    // pair; abort gives the same code from each.
    for (int steps = 0; steps < 5; ++steps) {
        ResetEngine();
        for (int i = 0; i < steps; ++i)
            Send(kCmdSample, At(i * 40.0f));
        EXPECT_EQ(Send(kCmdAbort), kEngAborted);
        EXPECT_EQ(EngineState(), kEngIdle);
    }
}

TEST_F(EngineTest, CellOfHeadingAndPitch) {
    struct Case {
        float heading, pitch;
        uint16_t column, row;
    };
    // The expected cells match column = floor(heading / 30) and row = floor((pitch + 90) / 22.5),
    // clamped into the grid: pitch -33.75 gives 2.5, row 2; headings 360 and 1000 clamp to column
    // 11, -5 to 0, pitch 90 to row 7.
    const Case cases[] = {
        {359.9f, 0.0f, 11, 4},  {0.0f, -0.1f, 0, 3},      {360.0f, 90.0f, 11, 7},
        {29.9f, -90.0f, 0, 0},  {30.0f, 11.2f, 1, 4},     {200.0f, -33.75f, 6, 2},
        {-5.0f, -200.0f, 0, 0}, {1000.0f, 500.0f, 11, 7},
    };
    for (const Case& c : cases) {
        uint16_t column = 99, row = 99;
        CellOf(c.heading, c.pitch, column, row);
        EXPECT_EQ(column, c.column) << c.heading;
        EXPECT_EQ(row, c.row) << c.pitch;
    }
}

TEST_F(EngineTest, ScoreTerms) {
    struct Case {
        float heading, pitch, roll, aux, rate;
        uint8_t score;
    };
    // Cell (column 0, row 4): lower edge heading 0, centre pitch 11.25, target roll
    // 30 sin(4 pi / 32) = 11.48.
    const Case cases[] = {
        {5.0f, 11.25f, 11.48f, 0.4f, 0.0f, 1},    // every term zero
        {16.0f, 11.25f, 11.48f, 0.0f, 0.0f, 2},   // upper half of the column
        {5.0f, 11.25f, 11.48f, 0.41f, 0.0f, 4},   // three auxiliary values above 0.4
        {5.0f, 11.25f, 11.48f, 0.0f, 0.0041f, 7}, // rate 2.05 steps on each of three axes
        {5.0f, 11.25f, 11.48f, 0.0f, 1.0f, 31},   // rates capped at 10 each
        {5.0f, 11.25f, -60.0f, 0.0f, 0.0f, 3},    // 71.5 degrees from the target roll
        {5.0f, 1.0f, 11.48f, 0.0f, 0.0f, 1},      // pitch within half a row of the centre
        {5.0f, 0.0f, 11.48f, 0.0f, 0.0f, 2},      // exactly half a row away
        {5.0f, 11.25f, 11.48f, 0.0f, std::numeric_limits<float>::infinity(), 31},
    };
    for (const Case& c : cases) {
        // Each axis adds its own term, so one unit counts three times over the base 1: aux 0.41
        // gives 4, and a rate of 0.0041 gives 2 per axis, 1 + 6 = 7.
        const float aux[3] = {c.aux, c.aux, c.aux};
        const float rate[3] = {c.rate, c.rate, c.rate};
        EXPECT_EQ(ScoreSample(c.heading, c.pitch, c.roll, aux, rate, 0, 4), c.score)
            << c.heading << " " << c.roll << " " << c.aux << " " << c.rate;
    }
}

TEST_F(EngineTest, HeadingAveragesAcrossNorthAndRollAcrossItsWrap) {
    struct Case {
        float first, second;
        uint16_t column;
    };
    // Headings 2 degrees apart across north average to the wrap point, and their order picks its
    // side: 359 then 1 lands in column 11, 1 then 359 in column 0.
    const Case cases[] = {{359.0f, 1.0f, 11}, {1.0f, 359.0f, 0}, {170.0f, 190.0f, 6}};
    for (const Case& c : cases) {
        ResetEngine();
        Start();
        Send(kCmdSample, At(c.first, 0, 179.0f));
        Send(kCmdSample, At(c.second, 0, -179.0f));
        EXPECT_EQ(out.column, c.column) << c.first << " then " << c.second;
        EXPECT_EQ(out.row, 4);
        EXPECT_EQ(filled, 1u);
    }
}

TEST_F(EngineTest, BetterScoreReplacesEqualDoesNot) {
    Start();
    EngineSample worse = At(5.0f, 11.25f, 11.48f, 1000);
    for (float& a : worse.aux)
        a = 0.5f;
    Pair(worse);
    // Cells are stored row by row: row 4, column 0 is index 4 * 12 + 0 = 48.
    const int cell = 4 * 12;
    EXPECT_EQ(EngineGrid().score[cell], 4);
    EXPECT_EQ(out.cellScore, 4);
    // Score 1 beats the stored 4, since lower wins, and the cell's magnetometer reading switches
    // to this pair's.
    Pair(At(5.0f, 11.25f, 11.48f, 2000));
    EXPECT_EQ(EngineGrid().score[cell], 1);
    EXPECT_EQ(EngineGrid().mag[cell][0], 2000);
    Pair(At(5.0f, 11.25f, 11.48f, 3000));
    EXPECT_EQ(EngineGrid().mag[cell][0], 2000) << "an equal score keeps the first sample";
    EXPECT_EQ(filled, 1u);
}

TEST_F(EngineTest, MagnetometerAverageTruncatesTowardZero) {
    Start();
    // -3 and -4 average to -3.5, stored as -3; flooring would give -4.
    Send(kCmdSample, At(5.0f, 11.25f, 11.48f, -3));
    Send(kCmdSample, At(5.0f, 11.25f, 11.48f, -4));
    EXPECT_EQ(EngineGrid().mag[48][0], -3);
    // This pair scores the same as the stored one, so the cell keeps -3 whatever these
    // near-maximum counts average to.
    Send(kCmdSample, At(5.0f, 11.25f, 11.48f, 2147483647));
    Send(kCmdSample, At(5.0f, 11.25f, 11.48f, 2147483645));
    EXPECT_EQ(EngineGrid().mag[48][0], -3) << "equal score: kept";
}

TEST_F(EngineTest, NonFiniteSamplesAreLeftOut) {
    Start();
    EngineSample bad = At(std::numeric_limits<float>::quiet_NaN());
    Send(kCmdSample, bad);
    // phase stays 0: the NaN sample did not count as the first half of a pair.
    EXPECT_EQ(phase, 0);
    bad = At(10.0f);
    bad.accel[1] = std::numeric_limits<float>::infinity();
    Send(kCmdSample, bad);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(out.state, kEngCollecting);
}

TEST_F(EngineTest, EndCycleNeedsEveryHeadingColumn) {
    Start();
    for (int c = 0; c < 11; ++c)
        Pair(At(c * 30.0f + 5.0f));
    EXPECT_EQ(Send(kCmdEndCycle), 0);
    EXPECT_EQ(out.state, kEngCollecting);
    // Pitch 40 lands in row 5, (40 + 90) / 22.5 = 5.8; a column counts as covered from any row.
    Pair(At(11 * 30.0f + 5.0f, 40.0f)); // the last column, in another row
    EXPECT_EQ(Send(kCmdEndCycle, EngineSample(), true), 0);
    EXPECT_EQ(out.state, kEngFirstFit);
    EXPECT_EQ(EngineFit().column, 1u) << "the first fit step ran in the same call";
}

TEST_F(EngineTest, NinetySixthCellStartsTheFit) {
    Start();
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 12; ++c) {
            // r * 22.5 - 78.75 is the centre of row r and c * 30 + 5 lies inside column c, so each
            // pair fills a new cell, 96 in all.
            Pair(At(c * 30.0f + 5.0f, r * 22.5f - 78.75f));
            if (r * 12 + c < 95) {
                ASSERT_EQ(out.state, kEngCollecting) << r << "," << c;
            }
        }
    EXPECT_EQ(out.state, kEngFirstFit);
    EXPECT_EQ(filled, 1u) << "the fit's first sample of the pass";
}

TEST_F(EngineTest, EndCycleOutsideCollectionDoesNothing) {
    Start();
    for (int c = 0; c < 12; ++c)
        Pair(At(c * 30.0f + 5.0f));
    Send(kCmdAbort);
    // The grid still holds a full row; ending a cycle now must not start a verification fit.
    EXPECT_EQ(Send(kCmdEndCycle), 0);
    EXPECT_EQ(out.state, kEngIdle);
}

TEST_F(EngineTest, WorkingCalibrationIsTakenOnlyWhileIdle) {
    // Sent while idle, this opening sample fixes kC as the matrix out.C reports for the run.
    Send(kCmdSample, At(0));
    float other[9] = {2e-4f, 0, 0, 0, 2e-4f, 0, 0, 0, 2e-4f};
    MagCalStep(kCmdSample, At(0), other, kO, true, filled, phase, out);
    EXPECT_EQ(out.C[0], kC[0]);
    Send(kCmdAbort);
    // Idle again after the abort, so this opening sample takes the other matrix.
    MagCalStep(kCmdSample, At(0), other, kO, true, filled, phase, out);
    EXPECT_EQ(out.C[0], other[0]);
}

} // namespace
} // namespace azimbra
