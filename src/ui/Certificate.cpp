// The certificate page, drawn with the toolkit's PDF writer in millimetres on A4: header and
// verdict, instrument and run, the error plot, coverage grid beside the coefficient table, and
// the two result texts side by side, each shrunk to fit rather than cut.
#include "ui/Certificate.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calibration/CalibrationStep.h"
#include "calibration/RefitCheckText.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

#ifndef AZIMBRA_VERSION
// Fallback used when the build defines no version, so ProgramVersionText still has a text to show.
#define AZIMBRA_VERSION "unknown"
#endif

namespace azimbra {
namespace {

// A4 portrait, in millimetres.
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;
constexpr double kMarginMm = 12.0;
// Page::Px converts by this value: 25.4 mm is 600 units, so 1 mm is about 23.6 units.
constexpr int kResolution = 600;          // dots per inch of the page's coordinates
// The error plot shades plus and minus this value, and its axis spans at least 1.25 times it.
constexpr double kRecommendedShown = 2.0; // the recommended maximum as the operator is told it

// Colours a grey print still tells apart by line and mark: the prior calibration dashed with open
// squares, the new one solid with filled circles.
const QColor kPriorColour(176, 64, 32);
const QColor kNewColour(16, 64, 160);
const QColor kInk(0, 0, 0);
const QColor kMutedInk(90, 90, 90);
// kRule draws the zero line, the plot frame and the table rules; kGrid draws the other grid lines.
const QColor kRule(160, 160, 160);
const QColor kGrid(215, 215, 215);
// Fill of the recommended band in the plot and of its legend swatch.
const QColor kBand(226, 236, 226);

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}
QString Text(uint32_t id) {
    return Q(LoadLocalizedString(id));
}
// Prints one finite value with a printf format into a 64-byte buffer. The digits are ASCII, so
// reading them as Latin-1 is exact.
QString Number(const char* format, double value) {
    if (!std::isfinite(value))
        return QStringLiteral("---"); // as the result texts show a figure that is not a number
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}
// A translated format with one number, as the result texts format theirs.
QString Formatted(uint32_t id, double value) {
    // The translated format is loaded in the display language before the number goes in.
    return Q(FormatNumber(LoadLocalizedString(id), value));
}

// Holds the painter for the whole page and the display locale. Callers lay out in millimetres from
// the sheet's top left, and Page turns those into device units at kResolution.
class Page {
public:
    Page(QPainter& painter, uint32_t language) : m_p(painter), m_language(language) {}

    // Example: the 12 mm margin is 12 × 600 / 25.4 ≈ 283.5 units.
    double Px(double mm) const { return mm * kResolution / 25.4; }
    QPointF At(double x, double y) const { return {Px(x), Px(y)}; }
    QRectF Box(double x, double y, double w, double h) const {
        return {Px(x), Px(y), Px(w), Px(h)};
    }

    QFont Font(double points, bool bold = false, bool fixed = false) const {
        QFont font;
        // DejaVu for Latin and Cyrillic; the CJK face of the run's language next, so that a
        // Japanese page takes Japanese glyph forms and a Chinese page Chinese ones.
        QStringList families;
        if (fixed)
            families << QStringLiteral("DejaVu Sans Mono");
        families << QStringLiteral("DejaVu Sans");
        // Only the low ten bits of the locale choose the order. 0x0804 and 0x0404 both give 0x04
        // and put the Simplified Chinese face first; 0x0411 gives 0x11 and keeps the Japanese face
        // first.
        const uint32_t primary = m_language & 0x3FF;
        if (primary == 0x04) // Chinese
            families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Noto Sans CJK JP");
        else
            families << QStringLiteral("Noto Sans CJK JP") << QStringLiteral("Noto Sans CJK SC");
        font.setFamilies(families);
        font.setPointSizeF(points);
        font.setBold(bold);
        font.setStyleHint(fixed ? QFont::Monospace : QFont::SansSerif);
        // No ligatures: a reader copying "fi" out of the page must get two letters.
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }

    // Text in a box (millimetres); returns the height it took in millimetres.
    double Write(const QString& text, double x, double y, double w, double points,
                 int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, bool bold = false,
                 const QColor& colour = kInk) {
        m_p.setFont(Font(points, bold));
        m_p.setPen(colour);
        // The 200 mm box is taller than any text on the page, so the measured height is that of
        // the wrapped text. It is turned back into millimetres so the caller can advance by it.
        const QRectF box = Box(x, y, w, 200);
        const QRectF used = m_p.boundingRect(box, flags, text);
        m_p.drawText(box, flags, text);
        return used.height() * 25.4 / kResolution;
    }

    void Line(double x0, double y0, double x1, double y1, const QColor& colour, double widthMm,
              Qt::PenStyle style = Qt::SolidLine) {
        // Flat caps end each line at its end points, so rules and grid lines stop at the frame
        // instead of running half their width past it.
        QPen pen(colour, Px(widthMm), style, Qt::FlatCap);
        m_p.setPen(pen);
        m_p.drawLine(At(x0, y0), At(x1, y1));
    }

    QPainter& Painter() { return m_p; }

private:
    QPainter& m_p;
    uint32_t m_language;
};

QString OrNotReported(const QString& text) {
    // A value made only of spaces also counts as missing.
    return text.trimmed().isEmpty() ? Text(ids::kCertNotReported) : text;
}

QString IdentityText(const char (&field)[20]) {
    // The identity fields hold up to 20 characters with no terminator when full, so strnlen bounds
    // the length by the array.
    const size_t length = strnlen(field, sizeof field);
    return OrNotReported(QString::fromLatin1(field, static_cast<qsizetype>(length)));
}

// Label and value rows of one column of the information block; returns the height used.
double InfoColumn(Page& page, double x, double y, double w, const QString& heading,
                  const std::vector<std::pair<QString, QString>>& rows) {
    // Each row takes the taller of its label and value plus a 0.6 mm gap. Values wrap at any
    // character, so a long path or serial with no spaces still stays in its column.
    double at = y;
    at += page.Write(heading, x, at, w, 9.5, Qt::AlignLeft | Qt::AlignTop, true) + 0.8;
    // Labels get 42% of the column less a 1.5 mm gap; values get the rest.
    const double labelWidth = w * 0.42;
    for (const auto& [label, value] : rows) {
        const double a =
            page.Write(label, x, at, labelWidth - 1.5, 7.5,
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, false, kMutedInk);
        const double b = page.Write(value, x + labelWidth, at, w - labelWidth, 7.5,
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere);
        at += std::max(a, b) + 0.6;
    }
    return at - y;
}

// A step of 1, 2 or 5 times a power of ten giving about four steps over the half range.
double NiceStep(double halfRange) {
    // Example: a half range of 2.5 gives raw 0.625 and power 0.1; 0.1, 0.2 and 0.5 are all below
    // raw, so the step is 1.0. A half range of 12 gives raw 3 and a step of 5.
    const double raw = halfRange / 4.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The multiplier 10 always reaches raw, because raw is below ten times its power of ten.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

void Marker(Page& page, const QPointF& c, bool prior, double sizeMm) {
    QPainter& p = page.Painter();
    // sizeMm is the full width of the mark; the new calibration's circle is drawn at 90% of it.
    const double r = page.Px(sizeMm) / 2.0;
    if (prior) {
        p.setPen(QPen(kPriorColour, page.Px(0.25)));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    } else {
        p.setPen(QPen(kNewColour, page.Px(0.15)));
        p.setBrush(kNewColour);
        p.drawEllipse(c, r * 0.9, r * 0.9);
    }
    // Clears the brush so that later rectangles drawn on the same painter are not filled.
    p.setBrush(Qt::NoBrush);
}

QString LegendEntry(uint32_t nameId, bool measured, double typicalError) {
    // Gives the name, a colon, and then either the typical error through the translated legend
    // format or the not-measured text when that calibration has no figures.
    QString text = Text(nameId) + QStringLiteral(": ");
    text += measured ? Formatted(ids::kCertTypicalErrorLegend, typicalError)
                     : Text(ids::kCertNotMeasured);
    return text;
}

// The plot of heading error against heading; returns the height used.
double ErrorPlot(Page& page, const CertificateData& d, double x, double y, double w, double h) {
    QPainter& p = page.Painter();
    double at = y;
    at += page.Write(Text(ids::kCertPlotTitle), x, at, w, 9.5, Qt::AlignLeft | Qt::AlignTop, true) +
          0.8;

    // Legend: one row each, with the line and mark it stands for.
    const struct {
        bool prior;
        bool measured;
        uint32_t name;
        double error;
    } entries[] = {
        {true, d.calibrationComputed, ids::kCertPrior, TypicalError(d.evaluation.calibration)},
        {false, d.verified, ids::kCertNew, TypicalError(d.evaluation.verification)},
    };
    for (const auto& e : entries) {
        // Each legend row is 3.8 mm high. The swatch line is 12 mm long at the row's middle, with
        // the mark at its centre.
        const double mid = at + 1.8;
        page.Line(x + 1, mid, x + 13, mid, e.prior ? kPriorColour : kNewColour, 0.45,
                  e.prior ? Qt::DashLine : Qt::SolidLine);
        Marker(page, page.At(x + 7, mid), e.prior, 1.7);
        // No word wrap is used, because the row height is fixed and ignores the height Write
        // returns.
        page.Write(LegendEntry(e.name, e.measured, e.error), x + 15, at, w * 0.55, 7.5,
                   Qt::AlignLeft | Qt::AlignTop);
        at += 3.8;
    }
    {
        const double mid = at + 1.8;
        // A 2.6 mm patch of the band colour stands for the shaded band in the plot.
        p.fillRect(page.Box(x + 1, mid - 1.3, 12, 2.6), kBand);
        page.Write(Formatted(ids::kCertRecommendedBand, kRecommendedShown), x + 15, at, w * 0.55,
                   7.5, Qt::AlignLeft | Qt::AlignTop);
        at += 4.2;
    }

    // Axes: heading 0 to 360 across, error symmetric about 0, wide enough for every curve and
    // every point and at least the recommended band with room around it.
    const double axisLeft = x + 14.0, axisRight = x + w - 2.0;
    const double axisTop = at + 1.0, axisBottom = y + h - 10.0;
    // Starts at 2.5, so the band of plus or minus 2 always shows with room around it. Each curve,
    // sampled every 2 degrees, and each finite point can widen the extent to 108% of its size: a
    // peak of 4 gives 4.32.
    double extent = kRecommendedShown * 1.25;
    for (const auto& e : entries) {
        if (!e.measured)
            continue;
        const float* c = e.prior ? d.evaluation.calibration : d.evaluation.verification;
        for (int t = 0; t <= 360; t += 2)
            extent = std::max(extent, std::fabs(HeadingErrorCurve(c, t)) * 1.08);
        const HeadingErrorPoints& pts = e.prior ? d.priorPoints : d.newPoints;
        for (uint32_t i = 0; i < pts.count; ++i)
            if (std::isfinite(pts.points[i].error))
                extent =
                    std::max(extent, std::fabs(static_cast<double>(pts.points[i].error)) * 1.08);
    }
    // Caps the extent at 180; clipping below keeps anything larger inside the frame.
    extent = std::min(extent, 180.0);
    const double step = NiceStep(extent);
    // Rounds the axis end up to whole steps: an extent of 4.32 gives raw 1.08, a step of 2 and a
    // top of 6.
    const double top = std::ceil(extent / step) * step;
    const auto X = [&](double heading) {
        return axisLeft + (axisRight - axisLeft) * heading / 360.0;
    };
    // An error of top maps to the frame's top edge, minus top to its bottom edge, and 0 to the
    // middle, so larger errors plot higher.
    const auto Y = [&](double error) {
        return axisTop + (axisBottom - axisTop) * (top - error) / (2.0 * top);
    };

    // Y(-2) lies below Y(2), so the height is positive.
    p.fillRect(page.Box(axisLeft, Y(kRecommendedShown), axisRight - axisLeft,
                        Y(-kRecommendedShown) - Y(kRecommendedShown)),
               kBand);
    // Steps below 1, such as 0.5, need one decimal in their labels.
    const int decimals = step < 1.0 ? 1 : 0;
    // Half a step of slack keeps the top line despite rounding in the repeated additions.
    for (double v = -top; v <= top + step / 2; v += step) {
        // The line nearest zero is found by tolerance rather than equality, because v reaches it
        // by adding steps. That line is drawn darker, and its label is forced to 0 so a tiny
        // negative residue cannot print as -0.
        page.Line(axisLeft, Y(v), axisRight, Y(v), std::fabs(v) < step / 2 ? kRule : kGrid, 0.15);
        page.Write(Number(decimals ? "%.1f" : "%.0f", std::fabs(v) < step / 2 ? 0.0 : v),
                   axisLeft - 11.0, Y(v) - 1.5, 10.0, 6.5, Qt::AlignRight | Qt::AlignTop, false,
                   kMutedInk);
    }
    for (int heading = 0; heading <= 360; heading += 30) {
        page.Line(X(heading), axisTop, X(heading), axisBottom, kGrid, 0.15);
        // Each label sits in a 12 mm box centred on its 30-degree line.
        page.Write(QString::number(heading) + QChar(0x00B0), X(heading) - 6.0, axisBottom + 0.8,
                   12.0, 6.5, Qt::AlignHCenter | Qt::AlignTop, false, kMutedInk);
    }
    p.setPen(QPen(kRule, page.Px(0.25)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(page.Box(axisLeft, axisTop, axisRight - axisLeft, axisBottom - axisTop));
    page.Write(Text(ids::kCertHeadingAxis), axisLeft, axisBottom + 4.2, axisRight - axisLeft, 7.5,
               Qt::AlignHCenter | Qt::AlignTop);
    // The error axis title runs upwards along the left edge.
    p.save();
    // After moving to the middle of the left edge and turning by -90 degrees, x runs up the page.
    // A box centred on the origin along x therefore spans the plot's height, and the title reads
    // bottom to top.
    p.translate(page.At(x + 0.5, (axisTop + axisBottom) / 2.0));
    p.rotate(-90);
    p.setFont(page.Font(7.5));
    p.setPen(kInk);
    const double span = page.Px(axisBottom - axisTop);
    p.drawText(QRectF(-span / 2, 0, span, page.Px(4)), Qt::AlignHCenter | Qt::AlignTop,
               Text(ids::kCertErrorAxis));
    // Restoring undoes the turn and the font before anything else is drawn.
    p.restore();

    p.save();
    // Curves and marks are clipped to the frame; without the clip, values beyond the capped axis
    // would spill over the labels.
    p.setClipRect(page.Box(axisLeft, axisTop, axisRight - axisLeft, axisBottom - axisTop));
    for (const auto& e : entries) {
        if (!e.measured)
            continue;
        const float* c = e.prior ? d.evaluation.calibration : d.evaluation.verification;
        QPainterPath path;
        // Takes 181 samples from 0 to 360 degrees in steps of 2 and joins them into one path.
        for (int t = 0; t <= 360; t += 2) {
            const QPointF point = page.At(X(t), Y(HeadingErrorCurve(c, t)));
            if (t == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        QPen pen(e.prior ? kPriorColour : kNewColour, page.Px(0.45),
                 e.prior ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        const HeadingErrorPoints& pts = e.prior ? d.priorPoints : d.newPoints;
        for (uint32_t i = 0; i < pts.count; ++i) {
            const HeadingErrorPoint& pt = pts.points[i];
            // Points with a non-finite heading or error are left out, as they were when the axis
            // range was set.
            if (std::isfinite(pt.heading) && std::isfinite(pt.error))
                Marker(page, page.At(X(pt.heading), Y(pt.error)), e.prior, 1.5);
        }
    }
    p.restore();
    page.Write(Text(ids::kCertPlotNote), x, axisBottom + 8.0, w, 6.5, Qt::AlignLeft | Qt::AlignTop,
               false, kMutedInk);
    // Returns the fixed h plus 2 mm, not a height measured from what was drawn.
    return h + 2.0;
}

// The page's fills by coverage level, in the window's hues from red (no sample) to green (best),
// each darker than the one before, so that a grey print still reads as a ramp: grey levels
// (0.299 R + 0.587 G + 0.114 B) 234 (about 213 with the hatch of an empty band), 181, 148, 110
// and 57: steps of at least 32 of 255.
const QColor kPrintFill[kCoverageLevels] = {
    {255, 225, 225}, {250, 165, 80}, {200, 150, 0}, {100, 135, 10}, {0, 90, 40}};
const QColor kPrintHatch(225, 110, 110); // red lines over the pale red of an empty band

// An empty band is hatched as the window hatches it: diagonal red lines, here over a pale red
// that keeps it the lightest fill in grey.
void EmptyMark(Page& page, const QRectF& cell) {
    QPainter& p = page.Painter();
    p.save();
    p.setClipRect(cell);
    p.setPen(QPen(kPrintHatch, page.Px(0.2)));
    const double spacing = page.Px(1.2);
    // Each line runs from the top edge at offset d to the bottom edge one cell height further
    // left, at 45 degrees. d runs up to width plus height so the lines also cover the lower right
    // corner, and the clip trims them to the cell.
    for (double d = 0; d < cell.width() + cell.height(); d += spacing)
        p.drawLine(QPointF(cell.left() + d, cell.top()),
                   QPointF(cell.left() + d - cell.height(), cell.bottom()));
    p.restore();
}

// A pitch in degrees as a row label gives it: "+22.5", "0", "−90".
QString PitchText(double degrees) {
    // Values within 0.05 of zero print as a plain 0 without a sign.
    if (std::fabs(degrees) < 0.05)
        return QStringLiteral("0");
    // Uses up to four significant digits, so 22.5 stays 22.5 and 90 prints as 90. Negative values
    // take the minus sign U+2212.
    const QString magnitude = QString::number(std::fabs(degrees), 'g', 4);
    return (degrees < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + magnitude;
}

// The coverage grid with its heading scale, the pitch band of each row on the left, and the
// legend; returns the height used.
double CoverageGrid(Page& page, const CertificateData& d, double x, double y, double w) {
    QPainter& p = page.Painter();
    double at = y;
    at += page.Write(Text(ids::kCertCoverage), x, at, w, 9.5, Qt::AlignLeft | Qt::AlignTop, true) +
          1.0;
    // Four displayed rows give four pitch bands in 22 mm; any other count gives a single band 10
    // mm high.
    const int bands = d.displayedRows == 4 ? 4 : 1;
    const double gridHeight = bands == 4 ? 22.0 : 10.0;
    constexpr double kLabelWidth = 17.0; // the pitch column left of the grid
    const double gridLeft = x + kLabelWidth, gridWidth = w - kLabelWidth;
    // The cells divide the width left after the pitch column by chart::kColumns.
    const double cellWidth = gridWidth / chart::kColumns;
    const auto bandRows = CoverageBandRows(chart::kRows, bands);
    page.Write(Text(ids::kCertPitchAxis), x, at, kLabelWidth - 1.5, 6.5,
               Qt::AlignRight | Qt::AlignTop, false, kMutedInk);
    at += 3.0;
    for (int b = 0; b < bands; ++b) {
        const PitchSpan span = RowsPitchSpan(bandRows[static_cast<size_t>(b)]);
        const double bandTop = at + b * gridHeight / bands;
        // Each band's pitch span is labelled at its vertical middle, low end first, joined by an
        // ellipsis.
        page.Write(PitchText(span.low) + QStringLiteral("\u2026") + PitchText(span.high), x,
                   bandTop + gridHeight / bands / 2 - 1.3, kLabelWidth - 1.5, 6.5,
                   Qt::AlignRight | Qt::AlignTop, false, kMutedInk);
    }
    for (int c = 0; c < chart::kColumns; ++c)
        for (int b = 0; b < bands; ++b) {
            // A cell shows the smallest positive count among the band's rows in that column, so
            // rows without samples do not pull it down. It is zero only when no row has a positive
            // count: counts 0, 3 and 7 give 3.
            int32_t lowest = 0;
            for (int row : bandRows[static_cast<size_t>(b)]) {
                const int32_t v = d.coverage[c][row];
                if (v > 0 && (lowest == 0 || v < lowest))
                    lowest = v;
            }
            const QRectF cell = page.Box(gridLeft + c * cellWidth, at + b * gridHeight / bands,
                                         cellWidth, gridHeight / bands);
            // The level indexes kPrintFill, and an all-empty cell is hatched on top of its fill.
            p.fillRect(cell, kPrintFill[CoverageLevel(lowest)]);
            if (lowest == 0)
                EmptyMark(page, cell);
            // The outline is drawn after the fill and the hatch, so both stay inside it.
            p.setPen(QPen(QColor(60, 60, 60), page.Px(0.15)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell);
        }
    at += gridHeight + 0.5;
    // Heading labels go every 90 degrees under the grid, each in a 12 mm box centred on its
    // position.
    for (int heading = 0; heading <= 360; heading += 90)
        page.Write(QString::number(heading) + QChar(0x00B0),
                   gridLeft + gridWidth * heading / 360.0 - 6.0, at, 12.0, 6.5,
                   Qt::AlignHCenter | Qt::AlignTop, false, kMutedInk);
    at += 3.8;

    // The window's legend: five equal bands from no data to the best data between its two end
    // labels, in the page's fills.
    const QString noData = Text(ids::kLegendNoData), bestData = Text(ids::kLegendBestData);
    // Measures with the 7-point font on the PDF device itself, so the widths come out in device
    // units and are converted back to millimetres.
    QFontMetricsF metrics(page.Font(7.0), page.Painter().device());
    const double labelWidth =
        std::max(metrics.horizontalAdvance(noData), metrics.horizontalAdvance(bestData)) * 25.4 /
            kResolution +
        1.0;
    const double legendLeft = x + labelWidth + 1.0;
    // The bar is at most 45 mm wide, and narrower when the column cannot hold both labels beside
    // it.
    const double legendWidth = std::min(45.0, w - 2 * (labelWidth + 1.0));
    // Draws five equal bands in kPrintFill order; the first is hatched like an empty grid cell.
    for (int i = 0; i < 5; ++i) {
        const QRectF band = page.Box(legendLeft + legendWidth * i / 5, at, legendWidth / 5, 3.0);
        p.fillRect(band, kPrintFill[i]);
        if (i == 0)
            EmptyMark(page, band);
    }
    p.setPen(QPen(QColor(60, 60, 60), page.Px(0.15)));
    p.drawRect(page.Box(legendLeft, at, legendWidth, 3.0));
    // The no-data label sits right-aligned before the bar and the best-data label left-aligned
    // after it, both raised 0.3 mm to line up with the 3 mm bar.
    page.Write(noData, x, at - 0.3, labelWidth, 7.0, Qt::AlignRight | Qt::AlignTop);
    page.Write(bestData, legendLeft + legendWidth + 1.0, at - 0.3, labelWidth, 7.0,
               Qt::AlignLeft | Qt::AlignTop);
    at += 4.0;
    return at - y;
}

// Coefficients of the prior and the new calibration, as the result texts format them.
double CoefficientTable(Page& page, const CertificateData& d, double x, double y, double w) {
    double at = y;
    at += page.Write(Text(ids::kCertCoefficients), x, at, w, 9.5, Qt::AlignLeft | Qt::AlignTop,
                     true) +
          1.0;
    // The label takes 46% of the width. The prior and new values split the rest equally and align
    // right, so values with equal decimals line up.
    const double labelWidth = w * 0.46, valueWidth = (w - labelWidth) / 2;
    const auto row = [&](const QString& label, const QString& prior, const QString& current,
                         bool bold) {
        const double a = page.Write(label, x, at, labelWidth - 1.0, 7.5,
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, bold);
        const int flags = Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap;
        const double b = page.Write(prior, x + labelWidth, at, valueWidth - 1.5, 7.5, flags, bold);
        const double c = page.Write(current, x + labelWidth + valueWidth, at, valueWidth - 1.5, 7.5,
                                    flags, bold);
        // Each row advances by its tallest cell, and by at least 3.3 mm, so the header row with
        // its empty label still takes space.
        at += std::max({a, b, c, 3.3}) + 0.4;
    };
    row(QString(), Text(ids::kCertPrior), Text(ids::kCertNew), true);
    page.Line(x, at - 0.2, x + w, at - 0.2, kRule, 0.2);
    // The offset shows four decimals and the rest three. Index i selects the format, the label and
    // the coefficient alike.
    const char* formats[kCoefCount] = {"%.4f", "%.3f", "%.3f", "%.3f", "%.3f"};
    const QString dash = QStringLiteral("\u2013");
    const uint32_t labels[kCoefCount] = {ids::kCertOffset, ids::kCertOneCycle, ids::kCertTwoCycle,
                                         ids::kCertOneCyclePhase, ids::kCertTwoCyclePhase};
    // A calibration without figures shows a dash in its column instead of zeros.
    for (int i = 0; i < kCoefCount; ++i)
        row(Text(labels[i]),
            d.calibrationComputed ? Number(formats[i], d.evaluation.calibration[i]) : dash,
            d.verified ? Number(formats[i], d.evaluation.verification[i]) : dash, false);
    page.Line(x, at - 0.2, x + w, at - 0.2, kRule, 0.2);
    row(Text(ids::kCertTypicalError),
        d.calibrationComputed ? Number("%.3f", TypicalError(d.evaluation.calibration)) : dash,
        d.verified ? Number("%.3f", TypicalError(d.evaluation.verification)) : dash, true);
    row(Text(ids::kCertVectorAddition),
        d.calibrationComputed ? Number("%.3f", CurveMaximum(d.evaluation.calibration)) : dash,
        d.verified ? Number("%.3f", CurveMaximum(d.evaluation.verification)) : dash, false);
    // The new calibration's error by a converged refit of the verification samples.
    const RefitCheck& check = d.evaluation.refit;
    // The refit section appears only for a verified run with a computed refit. Its figures fill
    // the new column and leave the prior column empty.
    if (d.verified && check.computed) {
        at += 1.0;
        row(Text(ids::kCertRefitCheck), QString(), QString(), true);
        page.Line(x, at - 0.2, x + w, at - 0.2, kRule, 0.2);
        const QString notMeasured = Text(ids::kCertRefitNotMeasured);
        row(Text(ids::kCertRefitLevelRms), QString(), Number("%.3f", check.levelRms), false);
        row(Text(ids::kCertRefitLevelMax), QString(), Number("%.3f", check.levelMax), false);
        row(Text(ids::kCertRefitTiltedRms), QString(),
            check.levelOnly ? notMeasured : Number("%.3f", check.tiltedRms), false);
        row(Text(ids::kCertRefitTiltedMax), QString(),
            check.levelOnly ? notMeasured : Number("%.3f", check.tiltedMax), false);
        row(Text(ids::kCertRefitAllowance), QString(), Number("%.3f", check.Allowance()), false);
    }
    return at - y;
}

// A calibration run that left the instrument's calibration as it was.
bool StoredNothing(CertificateOutcome outcome) {
    // True for Declined, StoreFailed and Unusable, and the page title then says that nothing was
    // stored.
    return outcome == CertificateOutcome::Declined || outcome == CertificateOutcome::StoreFailed ||
           outcome == CertificateOutcome::Unusable;
}

// The first line states the outcome, and the caller draws it larger and bold. Warnings and the
// refit text follow as further lines.
QStringList VerdictLines(const CertificateData& d) {
    QStringList lines;
    switch (d.outcome) {
    case CertificateOutcome::Stored:
        lines << Text(ids::kCertStored);
        break;
    case CertificateOutcome::Declined:
    case CertificateOutcome::StoreFailed:
    case CertificateOutcome::Unusable: {
        std::u16string why = LoadLocalizedString(
            d.outcome == CertificateOutcome::Declined      ? ids::kCertDeclined
            : d.outcome == CertificateOutcome::StoreFailed ? ids::kCertStoreFailed
                                                           : ids::kCertUnusable);
        // When a store failure has a reason, the reason is added in parentheses to the translated
        // cause.
        if (d.outcome == CertificateOutcome::StoreFailed && !d.storeFailure.empty())
            why += u" (" + d.storeFailure + u")";
        lines << Q(FormatStrings(LoadLocalizedString(ids::kCertNotStored), why));
        break;
    }
    case CertificateOutcome::Replayed:
        lines << Q(
            FormatStrings(LoadLocalizedString(ids::kCertReplayed), NarrowToUtf16(d.streamFile)));
        break;
    case CertificateOutcome::Restored:
        lines << Q(FormatStrings(LoadLocalizedString(ids::kCertRestored),
                                 NarrowToUtf16(d.restore.file), d.restore.fileDate));
        lines << Q(
            FormatStrings(LoadLocalizedString(ids::kCertRestoredError), d.restore.typicalError));
        break;
    }
    // Each condition adds its own line, so several lines may follow the outcome.
    if (d.rotationWarning)
        lines << Formatted(ids::kCertRotationWarning, d.rotationDegrees);
    if (d.levelOnly)
        lines << Text(ids::kCertLevelOnly);
    if (d.verified) {
        const std::u16string check =
            RefitCheckText(d.evaluation.refit, TypicalError(d.evaluation.verification));
        // An empty refit text adds no line.
        if (!check.empty())
            lines << Q(check);
    }
    return lines;
}

// A restore's page: the field calibration in the instrument before and the one restored, as the
// place of the plot, the coverage and the coefficients that only a calibration run has.
double RestoredTable(Page& page, const CertificateData& d, double x, double y, double w) {
    double at = y;
    at += page.Write(Text(ids::kCertFieldCalibration), x, at, w, 9.5, Qt::AlignLeft | Qt::AlignTop,
                     true) +
          1.0;
    // Uses a fixed 22 mm label column, then the before and restored values in two equal halves.
    const double labelWidth = 22.0, half = (w - labelWidth) / 2;
    const auto row = [&](const QString& label, const QString& before, const QString& restored,
                         bool bold) {
        const double a =
            page.Write(label, x, at, labelWidth - 1.0, 7.5, Qt::AlignLeft | Qt::AlignTop, bold);
        const double b = page.Write(before, x + labelWidth, at, half - 2.0, 7.5,
                                    Qt::AlignLeft | Qt::AlignTop, bold);
        const double c = page.Write(restored, x + labelWidth + half, at, half - 2.0, 7.5,
                                    Qt::AlignLeft | Qt::AlignTop, bold);
        at += std::max({a, b, c, 3.3}) + 0.4;
    };
    // Nine significant digits: every float apart from its neighbours.
    const auto values = [](const float* v) {
        QString text;
        for (int i = 0; i < 3; ++i)
            text += (i ? QStringLiteral("  ") : QString()) + Number("% .9g", v[i]);
        return text;
    };
    row(QString(), Text(ids::kCertBeforeRestore), Text(ids::kCertRestoredValues), true);
    page.Line(x, at - 0.2, x + w, at - 0.2, kRule, 0.2);
    // Reads four rows of three floats at offsets 0, 3, 6 and 9, so twelve floats from each array.
    // The first three rows are labelled as the matrix on their first row, and the last row as the
    // offset.
    for (int r = 0; r < 4; ++r)
        row(r == 0   ? Text(ids::kCertMatrix)
            : r == 3 ? Text(ids::kCertOffset)
                     : QString(),
            values(d.restore.before + 3 * r), values(d.restore.restored + 3 * r), false);
    return at - y;
}

// A result text as stored: CR LF line ends, tabs kept.
QString StoredText(const std::u16string& text) {
    QString q = Q(text);
    // CR LF becomes LF so each line end breaks only once. Trailing line ends are dropped so they
    // add no height when the font size is chosen.
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (q.endsWith(QLatin1Char('\n')))
        q.chop(1);
    return q;
}

// The two result texts side by side in the space left, in the largest size that fits both.
void ResultTexts(Page& page, const CertificateData& d, double x, double y, double w, double h) {
    QPainter& p = page.Painter();
    // Two equal columns, 6 mm apart.
    const double gap = 6.0, columnWidth = (w - gap) / 2;
    const QString texts[2] = {StoredText(d.calibrationText), StoredText(d.evaluationText)};
    const bool restore = d.outcome == CertificateOutcome::Restored;
    const uint32_t titles[2] = {restore ? ids::kCertRestoreResult : ids::kCertCalibrationResult,
                                restore ? ids::kCertRestoredFileText : ids::kCertEvaluationResult};
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    // The text layout measures tab stops in pixels of 1/96 inch, whatever the device.
    option.setTabStopDistance(5.0 / 25.4 * 96.0);
    const double titleHeight = 5.5;
    double points = 7.5;
    // Tries 7.5 points and goes down in steps of 0.25 until both texts fit below their titles. If
    // no size from 7.5 to 4.75 fits, the loop ends at 4.5, and that size is used without a check.
    for (; points > 4.5; points -= 0.25) {
        p.setFont(page.Font(points));
        bool fits = true;
        for (const QString& text : texts) {
            // A 1000 mm tall box leaves the height unbounded, so the measure is the full wrapped
            // height.
            const QRectF need = p.boundingRect(page.Box(0, 0, columnWidth, 1000), text, option);
            fits = fits && need.height() <= page.Px(h - titleHeight);
        }
        if (fits)
            break;
    }
    for (int i = 0; i < 2; ++i) {
        const double left = x + i * (columnWidth + gap);
        page.Write(Text(titles[i]), left, y, columnWidth, 9.5, Qt::AlignLeft | Qt::AlignTop, true);
        p.setFont(page.Font(points));
        p.setPen(kInk);
        // An empty result text is replaced by the not-measured text.
        p.drawText(page.Box(left, y + titleHeight, columnWidth, h - titleHeight),
                   texts[i].isEmpty() ? Text(ids::kCertNotMeasured) : texts[i], option);
    }
}

} // namespace

// Expects an upper-cased banner. The family names are tried in list order, so the first listed
// name that occurs wins, not the first one in the banner. Failing those, it returns the line
// holding the maker's name, cut to 60 characters, or an empty text when that name is absent too.
std::u16string ModelFromBanner(const std::u16string& upperBanner) {
    for (const char16_t* family : {u"CANALMITE", u"FLUVANTA", u"ESTRAL", u"MARSHLET"})
        if (upperBanner.find(family) != std::u16string::npos)
            return family;
    const size_t maker = upperBanner.find(u"CORVANE");
    if (maker == std::u16string::npos)
        return {};
    // The line runs from after the last CR or LF at or before the maker's name to the next CR, LF
    // or '>' after it. With no line break before it, npos + 1 wraps to 0, so both the start and
    // the length count from the beginning.
    const size_t begin = upperBanner.find_last_of(u"\r\n", maker);
    const size_t end = upperBanner.find_first_of(u"\r\n>", maker);
    std::u16string line =
        upperBanner.substr(begin == std::u16string::npos ? 0 : begin + 1,
                           end == std::u16string::npos ? std::u16string::npos : end - (begin + 1));
    // Example: a 75-character line keeps its first 60 characters.
    return line.size() > 60 ? line.substr(0, 60) : line;
}

// std::tm counts years from 1900 and months from 0, so tm_year plus 1900 gives the four-digit year
// and tm_mon plus 1 the month from 01 to 12. The 40-byte buffer holds the 19 characters with room
// to spare.
std::u16string CertificateTime(const std::tm& local) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return NarrowToUtf16(buffer);
}

std::u16string ProgramVersionText() {
    return u"Azimbra " + NarrowToUtf16(AZIMBRA_VERSION);
}

std::string RenderCertificatePdf(const CertificateData& d) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        // Any failure returns an empty string, never a partial PDF.
        if (!buffer.open(QIODevice::WriteOnly))
            return {};
        QPdfWriter pdf(&buffer);
        // With no page margins, page coordinates start at the sheet's corner, so kMarginMm is the
        // only margin.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        // Must match kResolution, which Page uses to turn millimetres into device units.
        pdf.setResolution(kResolution);
        const QString title =
            Text(StoredNothing(d.outcome) ? ids::kCertTitleNotStored : ids::kCertTitle);
        pdf.setTitle(title);
        pdf.setCreator(Q(ProgramVersionText()));
        QPainter painter;
        if (!painter.begin(&pdf))
            return {};
        painter.setRenderHint(QPainter::Antialiasing);
        // The display locale sets the CJK font order for every text on the page.
        Page page(painter, GetThreadLocale());
        const double x = kMarginMm, w = kPageWidthMm - 2 * kMarginMm;
        double y = kMarginMm;

        // Header: title, program and time on the right, then the verdict.
        page.Write(Q(ProgramVersionText()) + QStringLiteral("\n") + Q(d.dateTime), x + w - 70, y,
                   70, 7.5, Qt::AlignRight | Qt::AlignTop, false, kMutedInk);
        y += page.Write(title, x, y, w - 72, 16, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                        true) +
             2.0;
        page.Line(x, y, x + w, y, kInk, 0.4);
        y += 2.0;
        const QStringList verdict = VerdictLines(d);
        // The first verdict line is drawn at 11 points in bold, the others at 9 points.
        for (int i = 0; i < verdict.size(); ++i)
            y += page.Write(verdict[i], x, y, w, i == 0 ? 11 : 9,
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, i == 0) +
                 1.0;
        y += 2.0;

        // Instrument and run.
        const KobIdentity& id = d.identity;
        // Part number, firmware and serial come from the identity only when it is marked valid;
        // otherwise they read as not reported.
        const bool known = id.valid != 0;
        const QString notReported = Text(ids::kCertNotReported);
        const std::vector<std::pair<QString, QString>> instrument = {
            {Text(ids::kCertModel), OrNotReported(Q(d.model))},
            {Text(ids::kCertPartNumber), known ? IdentityText(id.partNumber) : notReported},
            {Text(ids::kCertFirmware),
             known ? QStringLiteral("%1.%2").arg(id.firmwareVersion[0]).arg(id.firmwareVersion[1])
                   : notReported},
            {Text(ids::kCertSerialNumber), known ? IdentityText(id.serialNumber) : notReported},
            {Text(ids::kCertCompassCode), OrNotReported(Q(d.compassCode))},
            {Text(ids::kCertPort), OrNotReported(Q(d.port))},
        };
        const auto groups = [](uint8_t percent) { return QString::number(SampleGroups(percent)); };
        std::vector<std::pair<QString, QString>> run = {
            {Text(ids::kCertDateTime), OrNotReported(Q(d.dateTime))},
            {Text(ids::kCertProgramVersion), OrNotReported(Q(d.programVersion))},
            {Text(d.measurementFile ? ids::kCertMeasurementFile : ids::kCertLogFile),
             d.recordFile.empty() ? QStringLiteral("\u2013") : Q(NarrowToUtf16(d.recordFile))},
            {Text(ids::kCertMode), Text(d.pitchRoll ? ids::kCertPitchRoll : ids::kCertLevelTurns)},
            {Text(ids::kCertSampleGroups),
             (d.calibrationComputed ? groups(d.evaluation.calibrationPercent)
                                    : QStringLiteral("\u2013")) +
                 QStringLiteral(" / ") +
                 (d.verified ? groups(d.evaluation.verificationPercent)
                             : QStringLiteral("\u2013"))},
            {Text(ids::kCertDipAngle), d.verified
                                           ? Number("%.3f", d.evaluation.dipAngle) + QChar(0x00B0)
                                           : Text(ids::kCertNotMeasured)},
        };
        // Keeps the first three rows, which are date and time, program version and record file.
        // Mode then reads as restore, and the sample figures are dropped.
        if (d.outcome == CertificateOutcome::Restored) {
            // No samples were taken: what the run did stands in place of their figures.
            run.resize(3);
            run.push_back({Text(ids::kCertMode), Text(ids::kCertModeRestore)});
        }
        // Two information columns 8 mm apart; y moves past the taller one.
        const double half = (w - 8.0) / 2;
        const double left = InfoColumn(page, x, y, half, Text(ids::kCertInstrument), instrument);
        const double right = InfoColumn(page, x + half + 8.0, y, half, Text(ids::kCertRun), run);
        y += std::max(left, right) + 3.0;

        if (d.outcome == CertificateOutcome::Restored) {
            y += RestoredTable(page, d, x, y, w) + 3.0;
        } else {
            // The plot takes a fixed 92 mm.
            y += ErrorPlot(page, d, x, y, w, 92.0) + 2.0;

            // The coverage grid takes the left 48%, and the coefficient table the rest after an 8
            // mm gap; y moves past the taller of the two.
            const double gridWidth = w * 0.48;
            const double a = CoverageGrid(page, d, x, y, gridWidth);
            const double b = CoefficientTable(page, d, x + gridWidth + 8.0, y, w - gridWidth - 8.0);
            y += std::max(a, b) + 3.0;
        }
        page.Line(x, y - 1.5, x + w, y - 1.5, kRule, 0.2);

        // The result texts get all the space from here to the bottom margin, and ResultTexts
        // shrinks the font to fit it.
        ResultTexts(page, d, x, y, w, kPageHeightMm - kMarginMm - y);
        // Ending the painter finishes the PDF in the buffer; a failure here also returns an empty
        // string.
        if (!painter.end())
            return {};
    }
    // The PDF is binary, so the bytes are copied by length.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace azimbra
