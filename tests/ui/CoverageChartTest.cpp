// The coverage chart read back pixel by pixel from its off-screen picture: colours, bands, dwell
// times, heading line, current-cell marker, and a chart that fills any control width.
#include "ui/CoverageChart.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace azimbra;

namespace {

constexpr int kWidth = 240; // 20 pixels per column
constexpr int kHeight = 80; // 20 pixels per band with four bands

// Colour of a cell of the drawn chart: the most frequent one inside it, away from its edges and
// marker bars (an empty band's hatch has fewer pixels than its red).
Rgb CellColour(const CCanvas& canvas, int column, int band, int bands) {
    // At the default canvas size, cells are 240/12 = 20 pixels wide and 80/bands pixels high, so
    // 20 for four bands and 80 for one.
    const int cellW = canvas.Width() / 12, bandH = canvas.Height() / bands;
    std::vector<std::pair<Rgb, int>> counts;
    // The 4-pixel inset on each side leaves a 12 by 72 interior in a one-band cell, which is the
    // area the hatch test counts. Counts go in a vector with linear lookup, which needs nothing
    // from Rgb but equality.
    for (int y = band * bandH + 4; y < (band + 1) * bandH - 4; ++y)
        for (int x = column * cellW + 4; x < (column + 1) * cellW - 4; ++x) {
            const Rgb p = canvas.Pixel(x, y);
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == p; });
            if (it == counts.end())
                counts.emplace_back(p, 1);
            else
                ++it->second;
        }
    // When colours tie, max_element keeps the first one found in scan order.
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// A pixel of a band without samples: its red or its hatch.
bool EmptyPixel(Rgb p) {
    return p == chart::kRed || p == chart::kEmptyHatch;
}

CCanvas Draw(const CCoverageChart& chart, int width = kWidth, int height = kHeight) {
    // A new canvas of the requested size each time, so a drawing never carries pixels over from an
    // earlier one.
    CCanvas canvas(width, height);
    chart.Draw(canvas);
    return canvas;
}

void FillAllColumns(CCoverageChart& chart, uint16_t row, uint8_t score) {
    for (uint16_t c = 0; c < 12; ++c) {
        // Each column is entered before it is updated, matching how a session reaches a column.
        chart.CheckColumnEntry(c);
        chart.UpdateCell(c, row, score);
    }
}

TEST(CoverageChart, EmptyChartIsAllRedWithTheMarkerInColumnZero) {
    for (uint32_t bands : {1u, 4u}) {
        SCOPED_TRACE(bands);
        CCoverageChart chart;
        chart.SetDisplayedRows(bands);
        // 180 degrees puts the heading line at x = 120, well away from the pixels of columns 0 and
        // 1 that are checked below.
        chart.SetHeading(180.0f);
        const CCanvas canvas = Draw(chart);
        for (int c = 0; c < 12; ++c)
            for (int b = 0; b < static_cast<int>(bands); ++b)
                EXPECT_EQ(CellColour(canvas, c, b, static_cast<int>(bands)), chart::kRed) << c;
        // The marker frames column 0 in the bottom band (the only band with one).
        const int bandH = kHeight / static_cast<int>(bands);
        const int y0 = (static_cast<int>(bands) - 1) * bandH;
        // With 20-pixel columns, x = 1 and x = 18 hit the left and right marker bars of column 0,
        // and y0 + 1 and y0 + bandH - 1 hit its top and bottom bars.
        EXPECT_EQ(canvas.Pixel(1, y0 + bandH / 2), chart::kMarker);
        EXPECT_EQ(canvas.Pixel(18, y0 + bandH / 2), chart::kMarker);
        EXPECT_EQ(canvas.Pixel(10, y0 + 1), chart::kMarker);
        EXPECT_EQ(canvas.Pixel(10, y0 + bandH - 1), chart::kMarker);
        EXPECT_TRUE(EmptyPixel(canvas.Pixel(30, y0 + 1))); // not in column 1
        if (bands == 4) {
            EXPECT_TRUE(EmptyPixel(canvas.Pixel(1, bandH / 2))); // nor in the top band
        }
        EXPECT_FALSE(chart.AllCovered());
    }
}

TEST(CoverageChart, ColourFollowsTheBestScore) {
    struct Case {
        uint8_t score;
        Rgb colour;
    };
    // The boundaries follow the best score: 1 to 10 green, 11 to 20 yellow-green, 21 to 30 yellow,
    // and 31 and above orange.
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
    // Rows 0 and 7 share the single band; the lower score, 8, gives green even though 25 would be
    // yellow.
    EXPECT_EQ(CellColour(Draw(chart), 4, 0, 1), chart::kGreen);
}

TEST(CoverageChart, OneBandTurnsGreenFromAnyRow) {
    for (uint16_t row = 0; row < 8; ++row) {
        CCoverageChart chart;
        chart.CheckColumnEntry(7);
        chart.UpdateCell(7, row, 5);
        const CCanvas canvas = Draw(chart);
        EXPECT_EQ(CellColour(canvas, 7, 0, 1), chart::kGreen) << row;
        // The neighbouring columns stay red, so a sample colours only its own column.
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
    // With one band, row 6 alone covers every column; switching to four bands then also needs
    // samples that fall in the other three bands.
    FillAllColumns(chart, 6, 5); // nose-up samples only
    EXPECT_TRUE(chart.AllCovered());
    chart.SetDisplayedRows(4);
    EXPECT_FALSE(chart.AllCovered());
    // Rows 4 and 3 fill bands 1 and 2, but band 3 (rows 0 to 2) is still empty until row 0 is
    // filled.
    FillAllColumns(chart, 4, 12);
    FillAllColumns(chart, 3, 15);
    EXPECT_FALSE(chart.AllCovered());
    FillAllColumns(chart, 0, 1);
    EXPECT_TRUE(chart.AllCovered());
    // One empty column is enough to keep collecting.
    CCoverageChart gap;
    // Only columns 0 to 10 are filled, so column 11 stays empty.
    for (uint16_t c = 0; c < 11; ++c) {
        gap.CheckColumnEntry(c);
        gap.UpdateCell(c, 2, 3);
    }
    EXPECT_FALSE(gap.AllCovered());
    // Reset clears scores as well as colours: the cell reads 0 and draws red again.
    gap.Reset();
    EXPECT_EQ(gap.Cell(0, 2), 0);
    EXPECT_EQ(CellColour(Draw(gap), 0, 0, 1), chart::kRed);
}

TEST(CoverageChart, YellowCountsOnlyAfterMoreThanTenSecondsInTheColumn) {
    VirtualClock clock;
    // ScopedClock routes the chart's time readings to the virtual clock, and Advance counts
    // milliseconds, so 10000 gives a dwell of 10 seconds.
    ScopedClock scoped(clock);
    CCoverageChart chart;
    for (uint16_t c = 1; c < 12; ++c) {
        chart.CheckColumnEntry(c);
        chart.UpdateCell(c, 2, 5);
    }
    chart.CheckColumnEntry(0);
    chart.UpdateCell(0, 2, 25);
    // A score of 25 colours column 0 yellow right away, but it does not yet count toward full
    // coverage.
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
    // After 11 seconds in the column the yellow cell counts, and all twelve columns are covered.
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
    // Stepping into column 1 at 8 seconds ends column 0's stay; the return at 9 seconds starts a
    // new one, so the dwell is 8 seconds and not 17.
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
    // The clock starts at 5,000,000 ms, so a dwell measured from a zero entry time would read 5000
    // seconds instead of 0.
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
        // A score of 0 sets the current cell without colouring it, so only the marker shows where
        // the row falls.
        chart.UpdateCell(5, row, 0);
        const CCanvas canvas = Draw(chart);
        for (int band = 0; band < 4; ++band) {
            // x = 101 is one pixel inside column 5's left edge, and y = band * 20 + 10 is the
            // middle of each 20-pixel band.
            const Rgb leftBar = canvas.Pixel(5 * 20 + 1, band * 20 + 10);
            EXPECT_TRUE(band == bandOfRow[row] ? leftBar == chart::kMarker : EmptyPixel(leftBar))
                << "row " << row << " band " << band;
        }
    }
}

TEST(CoverageChart, HeadingLineIsFourPixelsWideAtItsHeading) {
    struct Case {
        float heading;
        int x; // centre: pixels x - 2 .. x + 1 are white
    };
    // The centre is width * heading / 360: 90 gives 60, 181.5 gives 121, and 359.9 gives 239.93,
    // which rounds to the right edge at 240.
    const Case cases[] = {{0.0f, 0}, {90.0f, 60}, {181.5f, 121}, {359.9f, 240}};
    for (const Case& c : cases) {
        CCoverageChart chart;
        chart.CheckColumnEntry(6);
        chart.UpdateCell(6, 0, 0); // marker out of the way
        chart.SetHeading(c.heading);
        const CCanvas canvas = Draw(chart);
        // One pixel beyond each side is also checked and must not be white. Pixels outside the
        // canvas, and column 6 (x 120 to 139) where the marker sits, are skipped.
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
        // The line's x is width * 180 / 360 rounded to nearest: for width 337 that is (60660 +
        // 180) / 360 = 169.
        const int lineX = (width * 180 + 180) / 360;
        for (int x = 0; x < width; ++x) {
            if (std::abs(x - lineX) <= 2)
                continue;
            // Any white pixel away from the line would be an unpainted gap between columns. Widths
            // 250 and 337 do not divide by 12, and 11 is narrower than the column count.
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
    // A 40 by 20 grid with a sample in column 30 and row 15 goes beyond the twelve drawn columns;
    // column 11 stays red and coverage stays false.
    chart.SetGridSize(40, 20);
    chart.CheckColumnEntry(30);
    chart.UpdateCell(30, 15, 5);
    EXPECT_FALSE(chart.AllCovered());
    const CCanvas canvas = Draw(chart);
    EXPECT_EQ(CellColour(canvas, 11, 0, 1), chart::kRed);
    chart.SetGridSize(6, 8); // a smaller grid draws wider columns
    FillAllColumns(chart, 1, 5);
    EXPECT_TRUE(chart.AllCovered());
    // With a six-column grid each column is 40 pixels wide, so x = 235 falls inside the last
    // column, which is filled.
    EXPECT_EQ(Draw(chart).Pixel(kWidth - 5, kHeight / 2), chart::kGreen);
}

TEST(CoverageChart, LegendRunsFromRedToGreen) {
    const CCanvas legend = DrawCoverageLegend(107, 10);
    const Rgb expected[] = {chart::kRed, chart::kOrange, chart::kYellow, chart::kYellowGreen,
                            chart::kGreen};
    // The red end may show its hatch, so either empty colour is accepted.
    EXPECT_TRUE(EmptyPixel(legend.Pixel(10, 5)));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(legend.Pixel(i * 107 / 5 + 10, 5), expected[i]) << i;
    // The bottom-right pixel must already be green, so the last segment reaches the edge.
    EXPECT_EQ(legend.Pixel(106, 9), chart::kGreen);
}

// Empty bands are hatched, so that they differ from sampled ones in pattern as well as colour;
// a sampled band is plain.
TEST(CoverageChart, EmptyBandsAreHatchedAndSampledOnesPlain) {
    CCoverageChart chart;
    chart.CheckColumnEntry(3);
    chart.UpdateCell(3, 0, 5);
    const CCanvas canvas = Draw(chart);
    auto hatchPixels = [&](int column) {
        int n = 0;
        for (int y = 4; y < kHeight - 4; ++y)
            for (int x = column * 20 + 4; x < column * 20 + 16; ++x)
                n += canvas.Pixel(x, y) == chart::kEmptyHatch;
        return n;
    };
    // Column 8 has no sample; at least half as many hatch pixels as 12 * 72 / kHatchSpacing must
    // show in its interior, while the sampled column 3 must have none.
    EXPECT_GT(hatchPixels(8), 12 * 72 / chart::kHatchSpacing / 2);
    EXPECT_EQ(hatchPixels(3), 0);
    EXPECT_EQ(CellColour(canvas, 3, 0, 1), chart::kGreen);
}

// The five colours stay apart for the three common colour-vision deficiencies, simulated with
// the full-severity matrices of Machado, Oliveira and Fernandes (2009) on linear RGB: every pair
// differs clearly (CIE76 distance), the four sampled colours also in lightness alone.
TEST(CoverageChart, ColoursStayApartUnderColourVisionDeficiencies) {
    using Matrix = std::array<std::array<double, 3>, 3>;
    const std::pair<const char*, Matrix> visions[] = {
        {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"protanopia",
         {{{0.152286, 1.052583, -0.204868},
           {0.114503, 0.786281, 0.099216},
           {-0.003882, -0.048116, 1.051998}}}},
        {"deuteranopia",
         {{{0.367322, 0.860646, -0.227968},
           {0.280085, 0.672501, 0.047413},
           {-0.011820, 0.042940, 0.968881}}}},
        {"tritanopia",
         {{{1.255528, -0.076749, -0.178779},
           {-0.078411, 0.930809, 0.147602},
           {0.004733, 0.691367, 0.303900}}}},
    };
    auto linear = [](uint8_t c) {
        const double v = c / 255.0;
        // Decodes sRGB to linear light, using the linear segment below 0.04045 and the 2.4 power
        // curve above it.
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    auto lab = [&](Rgb c, const Matrix& m) {
        const double in[3] = {linear(c.r), linear(c.g), linear(c.b)};
        double rgb[3];
        for (int i = 0; i < 3; ++i)
            rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
        // Linear RGB to XYZ, with X and Z divided by the D65 white point so that white maps to 1,
        // 1, 1.
        const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
        const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
        // The CIELAB cube-root function, with its linear segment below 0.008856, maps XYZ to L*,
        // a* and b*.
        auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
        return std::array<double, 3>{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
    };
    const Rgb colours[] = {chart::kRed, chart::kOrange, chart::kYellow, chart::kYellowGreen,
                           chart::kGreen};
    const char* names[] = {"red", "orange", "yellow", "yellow-green", "green"};
    for (const auto& [vision, matrix] : visions) {
        for (int a = 0; a < 5; ++a) {
            for (int b = a + 1; b < 5; ++b) {
                const auto la = lab(colours[a], matrix), lb = lab(colours[b], matrix);
                const double distance = std::hypot(la[0] - lb[0], la[1] - lb[1], la[2] - lb[2]);
                EXPECT_GE(distance, 12.0) << vision << ": " << names[a] << " / " << names[b];
                // The pairs that include red (a == 0) are skipped here, because the empty colour
                // is also told apart by its hatch; the four sampled colours must differ by at
                // least 12 in L* alone.
                if (a > 0) {
                    EXPECT_GE(std::abs(la[0] - lb[0]), 12.0)
                        << vision << ": " << names[a] << " / " << names[b];
                }
            }
        }
    }
}

} // namespace
