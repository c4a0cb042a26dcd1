// The coverage chart read back pixel by pixel from its off-screen picture: colours, bands, dwell
// times, heading line, current-cell marker, and a chart that fills any control width.
#include "ui/CoverageChart.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace azimbra;

namespace {

constexpr int kWidth = 240; // 20 pixels per column
constexpr int kHeight = 80; // 20 pixels per band with four bands

// Colour in the middle of a cell of the drawn chart, away from lines and marker bars.
Rgb CellColour(const CCanvas& canvas, int column, int band, int bands) {
    const int cellW = canvas.Width() / 12, bandH = canvas.Height() / bands;
    return canvas.Pixel(column * cellW + cellW / 2, band * bandH + bandH / 2);
}

CCanvas Draw(const CCoverageChart& chart, int width = kWidth, int height = kHeight) {
    CCanvas canvas(width, height);
    chart.Draw(canvas);
    return canvas;
}

void FillAllColumns(CCoverageChart& chart, uint16_t row, uint8_t score) {
    for (uint16_t c = 0; c < 12; ++c) {
        chart.CheckColumnEntry(c);
        chart.UpdateCell(c, row, score);
    }
}

TEST(CoverageChart, EmptyChartIsAllRedWithTheMarkerInColumnZero) {
    for (uint32_t bands : {1u, 4u}) {
        SCOPED_TRACE(bands);
        CCoverageChart chart;
        chart.SetDisplayedRows(bands);
        chart.SetHeading(180.0f);
        const CCanvas canvas = Draw(chart);
        for (int c = 0; c < 12; ++c)
            for (int b = 0; b < static_cast<int>(bands); ++b)
                EXPECT_EQ(CellColour(canvas, c, b, static_cast<int>(bands)), chart::kRed) << c;
        // The marker frames column 0 in the bottom band (the only band with one).
        const int bandH = kHeight / static_cast<int>(bands);
        const int y0 = (static_cast<int>(bands) - 1) * bandH;
        EXPECT_EQ(canvas.Pixel(1, y0 + bandH / 2), chart::kMarker);
        EXPECT_EQ(canvas.Pixel(18, y0 + bandH / 2), chart::kMarker);
        EXPECT_EQ(canvas.Pixel(10, y0 + 1), chart::kMarker);
        EXPECT_EQ(canvas.Pixel(10, y0 + bandH - 1), chart::kMarker);
        EXPECT_EQ(canvas.Pixel(30, y0 + 1), chart::kRed); // not in column 1
        if (bands == 4) {
            EXPECT_EQ(canvas.Pixel(1, bandH / 2), chart::kRed); // nor in the top band
        }
        EXPECT_FALSE(chart.AllCovered());
    }
}

TEST(CoverageChart, ColourFollowsTheBestScore) {
    struct Case {
        uint8_t score;
        Rgb colour;
    };
    const Case cases[] = {{1, chart::kGreen},        {10, chart::kGreen},
                          {11, chart::kYellowGreen}, {20, chart::kYellowGreen},
                          {21, chart::kYellow},      {30, chart::kYellow},
                          {31, chart::kOrange},      {255, chart::kOrange}};
    for (const Case& c : cases) {
        CCoverageChart chart;
        chart.CheckColumnEntry(4);
        chart.UpdateCell(4, 2, c.score);
        EXPECT_EQ(CellColour(Draw(chart), 4, 0, 1), c.colour) << int(c.score);
    }
    // Within a band the lowest positive score wins, whichever row comes first.
    CCoverageChart chart;
    chart.CheckColumnEntry(4);
    chart.UpdateCell(4, 0, 8);
    chart.UpdateCell(4, 7, 25);
    EXPECT_EQ(CellColour(Draw(chart), 4, 0, 1), chart::kGreen);
}

TEST(CoverageChart, OneBandTurnsGreenFromAnyRow) {
    for (uint16_t row = 0; row < 8; ++row) {
        CCoverageChart chart;
        chart.CheckColumnEntry(7);
        chart.UpdateCell(7, row, 5);
        const CCanvas canvas = Draw(chart);
        EXPECT_EQ(CellColour(canvas, 7, 0, 1), chart::kGreen) << row;
        EXPECT_EQ(CellColour(canvas, 6, 0, 1), chart::kRed) << row;
        EXPECT_EQ(CellColour(canvas, 8, 0, 1), chart::kRed) << row;
    }
}

TEST(CoverageChart, FourBandsMapRowsTopToBottom) {
    // Rows {7,6,5}, {4}, {3}, {2,1,0}: pitch 22.5 and above, 0 to 22.5, -22.5 to 0, below.
    const int bandOfRow[8] = {3, 3, 3, 2, 1, 0, 0, 0};
    for (uint16_t row = 0; row < 8; ++row) {
        CCoverageChart chart;
        chart.SetDisplayedRows(4);
        chart.CheckColumnEntry(3);
        chart.UpdateCell(3, row, 5);
        const CCanvas canvas = Draw(chart);
        for (int band = 0; band < 4; ++band)
            EXPECT_EQ(CellColour(canvas, 3, band, 4),
                      band == bandOfRow[row] ? chart::kGreen : chart::kRed)
                << "row " << row << " band " << band;
    }
}

TEST(CoverageChart, AllCoveredFollowsTheDisplayedBands) {
    CCoverageChart chart;
    FillAllColumns(chart, 6, 5); // nose-up samples only
    EXPECT_TRUE(chart.AllCovered());
    chart.SetDisplayedRows(4);
    EXPECT_FALSE(chart.AllCovered());
    FillAllColumns(chart, 4, 12);
    FillAllColumns(chart, 3, 15);
    EXPECT_FALSE(chart.AllCovered());
    FillAllColumns(chart, 0, 1);
    EXPECT_TRUE(chart.AllCovered());
    // One empty column is enough to keep collecting.
    CCoverageChart gap;
    for (uint16_t c = 0; c < 11; ++c) {
        gap.CheckColumnEntry(c);
        gap.UpdateCell(c, 2, 3);
    }
    EXPECT_FALSE(gap.AllCovered());
    gap.Reset();
    EXPECT_EQ(gap.Cell(0, 2), 0);
    EXPECT_EQ(CellColour(Draw(gap), 0, 0, 1), chart::kRed);
}

TEST(CoverageChart, YellowCountsOnlyAfterMoreThanTenSecondsInTheColumn) {
    VirtualClock clock;
    ScopedClock scoped(clock);
    CCoverageChart chart;
    for (uint16_t c = 1; c < 12; ++c) {
        chart.CheckColumnEntry(c);
        chart.UpdateCell(c, 2, 5);
    }
    chart.CheckColumnEntry(0);
    chart.UpdateCell(0, 2, 25);
    EXPECT_EQ(CellColour(Draw(chart), 0, 0, 1), chart::kYellow);
    EXPECT_FALSE(chart.AllCovered());
    clock.Advance(10000);
    chart.CheckColumnEntry(0);
    chart.UpdateCell(0, 2, 25);
    EXPECT_EQ(chart.DwellSeconds(0), 10);
    EXPECT_FALSE(chart.AllCovered()); // exactly 10 s is not enough
    clock.Advance(1000);
    chart.CheckColumnEntry(0);
    chart.UpdateCell(0, 2, 25);
    EXPECT_TRUE(chart.AllCovered());

    // Leaving the column and coming back starts its dwell time again.
    chart.Reset();
    for (uint16_t c = 1; c < 12; ++c) {
        chart.CheckColumnEntry(c);
        chart.UpdateCell(c, 2, 5);
    }
    chart.CheckColumnEntry(0);
    chart.UpdateCell(0, 2, 40); // orange follows the same rule
    clock.Advance(8000);
    chart.CheckColumnEntry(1);
    chart.UpdateCell(1, 2, 5);
    clock.Advance(1000);
    chart.CheckColumnEntry(0);
    chart.UpdateCell(0, 2, 40);
    clock.Advance(8000);
    chart.CheckColumnEntry(0);
    chart.UpdateCell(0, 2, 40);
    EXPECT_EQ(chart.DwellSeconds(0), 8);
    EXPECT_FALSE(chart.AllCovered());
}

TEST(CoverageChart, FirstSampleDoesNotInheritAnOldEntryTime) {
    VirtualClock clock(5000000);
    ScopedClock scoped(clock);
    CCoverageChart chart;
    chart.UpdateCell(0, 0, 25); // column 0 without a check before it
    EXPECT_EQ(chart.DwellSeconds(0), 0);
}

TEST(CoverageChart, MarkerSitsInTheBandOfTheCurrentRow) {
    const int bandOfRow[8] = {3, 3, 3, 2, 1, 0, 0, 0};
    for (uint16_t row = 0; row < 8; ++row) {
        CCoverageChart chart;
        chart.SetDisplayedRows(4);
        chart.CheckColumnEntry(5);
        chart.UpdateCell(5, row, 0);
        const CCanvas canvas = Draw(chart);
        for (int band = 0; band < 4; ++band) {
            const Rgb leftBar = canvas.Pixel(5 * 20 + 1, band * 20 + 10);
            EXPECT_EQ(leftBar, band == bandOfRow[row] ? chart::kMarker : chart::kRed)
                << "row " << row << " band " << band;
        }
    }
}

TEST(CoverageChart, HeadingLineIsFourPixelsWideAtItsHeading) {
    struct Case {
        float heading;
        int x; // centre: pixels x - 2 .. x + 1 are white
    };
    const Case cases[] = {{0.0f, 0}, {90.0f, 60}, {181.5f, 121}, {359.9f, 240}};
    for (const Case& c : cases) {
        CCoverageChart chart;
        chart.CheckColumnEntry(6);
        chart.UpdateCell(6, 0, 0); // marker out of the way
        chart.SetHeading(c.heading);
        const CCanvas canvas = Draw(chart);
        for (int x = c.x - 3; x <= c.x + 2; ++x) {
            if (x < 0 || x >= kWidth || (x >= 120 && x < 140))
                continue;
            const bool white = x >= c.x - 2 && x <= c.x + 1;
            for (int y : {0, kHeight / 2, kHeight - 1})
                EXPECT_EQ(canvas.Pixel(x, y) == chart::kHeadingLine, white)
                    << "heading " << c.heading << " x " << x << " y " << y;
        }
    }
}

TEST(CoverageChart, AnyWidthIsFilledEdgeToEdge) {
    for (int width : {200, 250, 337, 11}) {
        CCoverageChart chart;
        chart.SetDisplayedRows(4);
        chart.SetHeading(180.0f);
        FillAllColumns(chart, 7, 5);
        chart.CheckColumnEntry(2);
        chart.UpdateCell(2, 7, 5);
        const CCanvas canvas = Draw(chart, width, 42);
        const int lineX = (width * 180 + 180) / 360;
        for (int x = 0; x < width; ++x) {
            if (std::abs(x - lineX) <= 2)
                continue;
            for (int y : {0, 10, 41})
                EXPECT_NE(canvas.Pixel(x, y), (Rgb{255, 255, 255}))
                    << "width " << width << " x " << x << " y " << y;
        }
        // The last pixel column belongs to column 11, not to an empty strip.
        EXPECT_EQ(canvas.Pixel(width - 1, 2), chart::kGreen) << width;
    }
}

TEST(CoverageChart, GridLargerThanTheCopyIsClamped) {
    CCoverageChart chart;
    chart.SetGridSize(40, 20);
    chart.CheckColumnEntry(30);
    chart.UpdateCell(30, 15, 5);
    EXPECT_FALSE(chart.AllCovered());
    const CCanvas canvas = Draw(chart);
    EXPECT_EQ(CellColour(canvas, 11, 0, 1), chart::kRed);
    chart.SetGridSize(6, 8); // a smaller grid draws wider columns
    FillAllColumns(chart, 1, 5);
    EXPECT_TRUE(chart.AllCovered());
    EXPECT_EQ(Draw(chart).Pixel(kWidth - 5, kHeight / 2), chart::kGreen);
}

TEST(CoverageChart, LegendRunsFromRedToGreen) {
    const CCanvas legend = DrawCoverageLegend(107, 10);
    const Rgb expected[] = {chart::kRed, chart::kOrange, chart::kYellow, chart::kYellowGreen,
                            chart::kGreen};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(legend.Pixel(i * 107 / 5 + 10, 5), expected[i]) << i;
    EXPECT_EQ(legend.Pixel(106, 9), chart::kGreen);
}

} // namespace
