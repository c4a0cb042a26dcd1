// The orientation coverage chart of the calibration window: the window's copy of the engine's cell
// scores and per-column dwell times, the all-covered decision, and the drawing of the chart.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "gui/Canvas.h"

namespace azimbra {

namespace chart {
constexpr int kColumns = 12; // heading columns of 30 degrees
constexpr int kRows = 8;     // pitch rows of 22.5 degrees, row 0 the most nose-down
// Yellow and orange cells count only after the instrument stayed longer than this in a column.
constexpr int32_t kDwellSeconds = 10;

// The classic hues, spread in lightness (CIE L* about 45, 64, 98, 81, 22) so that they stay
// apart under protanopia, deuteranopia and tritanopia as well; an empty band is hatched besides.
constexpr Rgb kRed{210, 30, 30};
constexpr Rgb kOrange{240, 125, 0};
constexpr Rgb kYellow{255, 255, 170};
constexpr Rgb kYellowGreen{160, 220, 0};
constexpr Rgb kGreen{0, 60, 40};
constexpr Rgb kEmptyHatch{255, 190, 190}; // light lines over the red of a band without samples
constexpr int kHatchSpacing = 6;
constexpr Rgb kHeadingLine{255, 255, 255};
constexpr Rgb kMarker{0, 0, 255};
} // namespace chart

// The quality level of a band from its lowest positive score: 0 no sample, then above 30, 21 to
// 30, 11 to 20, and 4 for 1 to 10 (the best); one colour each, red to green.
inline constexpr int kCoverageLevels = 5;
int CoverageLevel(int32_t lowestScore);
// Colour of a band from its lowest positive score (0: no sample), and whether that colour counts
// as covered after the given dwell time in the column.
Rgb CoverageColour(int32_t lowestScore);
bool CoverageCounts(int32_t lowestScore, int32_t dwellSeconds);
// The grid rows drawn in each displayed band, top band first.
std::vector<std::vector<int>> CoverageBandRows(int rows, int bands);
// The pitches, in degrees, that a set of grid rows takes: row r holds r x 22.5 - 90 to below
// (r + 1) x 22.5 - 90.
struct PitchSpan {
    double low = 0, high = 0;
};
PitchSpan RowsPitchSpan(const std::vector<int>& rows);

// Written by the sampling thread (inside the calibration step), drawn by the GUI thread; every
// member is guarded by one lock, and the all-covered flag is up to date when a write returns.
class CCoverageChart {
public:
    CCoverageChart();

    // All cells and dwell times back to 0 (a new collection phase).
    void Reset();
    // The engine's grid size; 0 means not reported yet and stands for 12 x 8.
    void SetGridSize(uint8_t columns, uint8_t rows);
    // Before each cell update: a new current column restarts its dwell time from now.
    void CheckColumnEntry(uint16_t column);
    // The engine's current cell and its score: stored in the copy, the column's dwell time
    // updated, the all-covered flag recomputed.
    void UpdateCell(uint16_t column, uint16_t row, uint8_t score);
    void SetHeading(float degrees);
    // 1 (one bar per column) or 4 (four pitch bands); other values are ignored.
    void SetDisplayedRows(uint32_t rows);
    uint32_t DisplayedRows() const;

    // Every displayed band of every column counts as covered.
    bool AllCovered() const { return m_allCovered.load(std::memory_order_acquire); }

    int32_t Cell(int column, int row) const;
    int32_t DwellSeconds(int column) const;

    // Draws the whole chart over the whole canvas.
    void Draw(CCanvas& canvas) const;

private:
    bool ComputeAllCovered() const;

    mutable std::mutex m_mutex;
    std::array<std::array<int32_t, chart::kRows>, chart::kColumns> m_cells{};
    std::array<int32_t, chart::kColumns> m_dwell{};
    uint32_t m_entryTickMs = 0;
    int m_entryColumn = -1; // no column entered yet
    uint8_t m_gridColumns = 0, m_gridRows = 0;
    uint16_t m_currentColumn = 0, m_currentRow = 0;
    uint8_t m_currentScore = 0;
    float m_heading = 0.0f;
    uint32_t m_displayedRows = 1;
    std::atomic<bool> m_allCovered{false};
};

// The legend under the chart: five equal bands, red (hatched as empty bands are), orange,
// yellow, yellow-green and green.
CCanvas DrawCoverageLegend(int width, int height);

} // namespace azimbra
