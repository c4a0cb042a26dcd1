// Coverage chart: colours by band, dwell times on the platform clock, and a drawing that always
// fills the whole control, whatever its width.
#include "ui/CoverageChart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Clock.h"

namespace azimbra {
namespace {

struct Layout {
    int columns;
    int rows;
    int bands;
};

// Pixel bounds of part i of n over a length: parts differ by at most one pixel and together
// cover it all.
int Edge(int origin, int length, int i, int n) {
    return origin + static_cast<int>(static_cast<int64_t>(length) * i / n);
}

} // namespace

// Grid rows of each displayed band, top band first. One band takes every row; with more, the
// top band takes the first m + 1 rows from the top (m = (8 - bands) / 2), each middle band one
// row, and the bottom band the rest: 8 rows in 4 bands give {7,6,5}, {4}, {3}, {2,1,0}.
std::vector<std::vector<int>> CoverageBandRows(int rows, int bands) {
    std::vector<std::vector<int>> result(static_cast<size_t>(bands));
    const int m = std::max(0, (chart::kRows - bands) / 2);
    for (int j = 0; j < rows; ++j) {
        int band = 0;
        if (bands > 1) {
            if (j <= m)
                band = 0;
            else if (j - m < bands - 1)
                band = j - m;
            else
                band = bands - 1;
        }
        result[static_cast<size_t>(band)].push_back(rows - 1 - j);
    }
    return result;
}

PitchSpan RowsPitchSpan(const std::vector<int>& rows) {
    if (rows.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(rows.begin(), rows.end());
    constexpr double kRowDegrees = 180.0 / chart::kRows;
    return {*lowest * kRowDegrees - 90.0, (*highest + 1) * kRowDegrees - 90.0};
}

int CoverageLevel(int32_t lowestScore) {
    if (lowestScore <= 0)
        return 0;
    if (lowestScore <= 10)
        return 4;
    if (lowestScore <= 20)
        return 3;
    if (lowestScore <= 30)
        return 2;
    return 1;
}

Rgb CoverageColour(int32_t lowestScore) {
    static constexpr Rgb kByLevel[kCoverageLevels] = {chart::kRed, chart::kOrange, chart::kYellow,
                                                      chart::kYellowGreen, chart::kGreen};
    return kByLevel[CoverageLevel(lowestScore)];
}

bool CoverageCounts(int32_t lowestScore, int32_t dwellSeconds) {
    if (lowestScore <= 0)
        return false;
    if (lowestScore <= 20)
        return true;
    return dwellSeconds > chart::kDwellSeconds;
}

CCoverageChart::CCoverageChart() = default;

void CCoverageChart::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& column : m_cells)
        column.fill(0);
    m_dwell.fill(0);
    m_allCovered.store(ComputeAllCovered(), std::memory_order_release);
}

void CCoverageChart::SetGridSize(uint8_t columns, uint8_t rows) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gridColumns = columns;
    m_gridRows = rows;
    m_allCovered.store(ComputeAllCovered(), std::memory_order_release);
}

void CCoverageChart::CheckColumnEntry(uint16_t column) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (static_cast<int>(column) != m_entryColumn) {
        m_entryColumn = column;
        m_entryTickMs = TickMs();
    }
}

void CCoverageChart::UpdateCell(uint16_t column, uint16_t row, uint8_t score) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_currentColumn = column;
    m_currentRow = row;
    m_currentScore = score;
    // The copy is 12 x 8 whatever the engine reports; a cell outside it is not stored.
    if (column < chart::kColumns && row < chart::kRows) {
        if (static_cast<int>(column) != m_entryColumn) {
            // Entered without a check: the dwell time starts now rather than at some older entry.
            m_entryColumn = column;
            m_entryTickMs = TickMs();
        }
        m_cells[column][row] = score;
        // Tick differences stay right across the tick's wrap.
        m_dwell[column] =
            static_cast<int32_t>(static_cast<uint32_t>(TickMs() - m_entryTickMs) / 1000u);
    }
    m_allCovered.store(ComputeAllCovered(), std::memory_order_release);
}

void CCoverageChart::SetHeading(float degrees) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heading = degrees;
}

void CCoverageChart::SetDisplayedRows(uint32_t rows) {
    if (rows != 1 && rows != 4)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayedRows = rows;
    m_allCovered.store(ComputeAllCovered(), std::memory_order_release);
}

uint32_t CCoverageChart::DisplayedRows() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_displayedRows;
}

int32_t CCoverageChart::Cell(int column, int row) const {
    if (column < 0 || column >= chart::kColumns || row < 0 || row >= chart::kRows)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cells[static_cast<size_t>(column)][static_cast<size_t>(row)];
}

int32_t CCoverageChart::DwellSeconds(int column) const {
    if (column < 0 || column >= chart::kColumns)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dwell[static_cast<size_t>(column)];
}

bool CCoverageChart::ComputeAllCovered() const {
    const int columns =
        m_gridColumns ? std::min<int>(m_gridColumns, chart::kColumns) : chart::kColumns;
    const int rows = m_gridRows ? std::min<int>(m_gridRows, chart::kRows) : chart::kRows;
    const auto bands = CoverageBandRows(rows, static_cast<int>(m_displayedRows));
    for (int c = 0; c < columns; ++c) {
        for (const auto& band : bands) {
            int32_t lowest = 0;
            for (int row : band) {
                const int32_t v = m_cells[static_cast<size_t>(c)][static_cast<size_t>(row)];
                if (v > 0 && (lowest == 0 || v < lowest))
                    lowest = v;
            }
            // A band without rows can never be covered.
            if (band.empty() || !CoverageCounts(lowest, m_dwell[static_cast<size_t>(c)]))
                return false;
        }
    }
    return true;
}

void CCoverageChart::Draw(CCanvas& canvas) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int left = 0, top = 0, width = canvas.Width(), height = canvas.Height();
    const int columns =
        m_gridColumns ? std::min<int>(m_gridColumns, chart::kColumns) : chart::kColumns;
    const int rows = m_gridRows ? std::min<int>(m_gridRows, chart::kRows) : chart::kRows;
    const int bandCount = static_cast<int>(m_displayedRows);
    const auto bands = CoverageBandRows(rows, bandCount);

    for (int c = 0; c < columns; ++c) {
        const int x0 = Edge(left, width, c, columns), x1 = Edge(left, width, c + 1, columns);
        for (int i = 0; i < bandCount; ++i) {
            int32_t lowest = 0;
            for (int row : bands[static_cast<size_t>(i)]) {
                const int32_t v = m_cells[static_cast<size_t>(c)][static_cast<size_t>(row)];
                if (v > 0 && (lowest == 0 || v < lowest))
                    lowest = v;
            }
            const int y0 = Edge(top, height, i, bandCount),
                      y1 = Edge(top, height, i + 1, bandCount);
            canvas.FillRect(x0, y0, x1, y1, CoverageColour(lowest));
            if (lowest == 0)
                canvas.Hatch(x0, y0, x1, y1, chart::kHatchSpacing, chart::kEmptyHatch);
        }
    }

    // The heading line: width times heading in single precision, the rest in double, rounded
    // half away from zero.
    const float product = static_cast<float>(width) * m_heading;
    const int x = left + static_cast<int>(std::lround(static_cast<double>(product) / 360.0));
    canvas.Line(x, top, x, top + height, 4, chart::kHeadingLine);

    // The frame around the current cell, in the band that holds its row.
    int band = bandCount - 1;
    for (int i = 0; i < bandCount; ++i) {
        for (int row : bands[static_cast<size_t>(i)])
            if (row == m_currentRow)
                band = i;
    }
    if (m_currentColumn < columns) {
        const int x0 = Edge(left, width, m_currentColumn, columns);
        const int x1 = Edge(left, width, m_currentColumn + 1, columns);
        const int y0 = Edge(top, height, band, bandCount);
        const int y1 = Edge(top, height, band + 1, bandCount);
        canvas.FillRect(x0, y0, x0 + 3, y1, chart::kMarker);
        canvas.FillRect(x1 - 3, y0, x1, y1, chart::kMarker);
        canvas.FillRect(x0, y0, x1, y0 + 3, chart::kMarker);
        canvas.FillRect(x0, y1 - 3, x1, y1, chart::kMarker);
    }
}

CCanvas DrawCoverageLegend(int width, int height) {
    CCanvas canvas(width, height);
    const Rgb colours[] = {chart::kRed, chart::kOrange, chart::kYellow, chart::kYellowGreen,
                           chart::kGreen};
    for (int i = 0; i < 5; ++i)
        canvas.FillRect(Edge(0, canvas.Width(), i, 5), 0, Edge(0, canvas.Width(), i + 1, 5),
                        canvas.Height(), colours[i]);
    canvas.Hatch(0, 0, Edge(0, canvas.Width(), 1, 5), canvas.Height(), chart::kHatchSpacing,
                 chart::kEmptyHatch);
    return canvas;
}

} // namespace azimbra
