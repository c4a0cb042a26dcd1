// The calibration window's template built offscreen with a filled chart: ids, texts and states at
// start, a layout that stays inside the window, and screenshots written into the build tree.
#include "ui/CoverageChart.h"
#include "ui/Templates.h"

#include "text/Strings.h"
#include "gui/Dialog.h"
#include "gui/GuiThread.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

using namespace azimbra;
namespace cp = compass_page;

namespace {

// Test window that feeds the compass-page template to CDialog and owns a coverage chart, so each
// test can fill the chart before painting or saving a screenshot.
class CChartWindow : public CDialog {
public:
    CChartWindow() : CDialog(CompassPageTemplate()) {}
    CCoverageChart chart;

protected:
    // Runs once the controls exist: the legend bitmap is drawn at the legend control's own size,
    // so it fills the control whatever size the template gives it.
    bool OnInitDialog() override {
        const PixelRect legend = GetItemRect(cp::kLegend);
        SetItemImage(cp::kLegend, DrawCoverageLegend(legend.Width(), legend.Height()));
        return true;
    }
    // Paint requests come for every owner-drawn control; only the chart control gets the coverage
    // chart, and the others keep their default drawing.
    void OnPaint(int id, CCanvas& canvas) override {
        if (id == cp::kChart)
            chart.Draw(canvas);
    }
};

// A session half-way: good coverage in the first columns, weaker further on, none at the end.
void FillLikeASession(CCoverageChart& chart) {
    // Columns 8 to 11 stay at zero and are never updated, so they remain empty in every band.
    // Column 3, for example, gets 14 in row 6, 16 in row 4 and 26 in row 3.
    const uint8_t scores[12] = {3, 6, 9, 14, 18, 24, 27, 45, 0, 0, 0, 0};
    for (uint16_t c = 0; c < 12; ++c) {
        chart.CheckColumnEntry(c);
        if (scores[c]) {
            chart.UpdateCell(c, 6, scores[c]);
            chart.UpdateCell(c, 4, static_cast<uint8_t>(scores[c] + 2));
            chart.UpdateCell(c, 3, static_cast<uint8_t>(scores[c] + 12));
        }
    }
    // Re-entering column 5 after column 11 and updating row 3 last leaves that cell as the current
    // one, so the marker frames column 5 in the screenshots.
    chart.CheckColumnEntry(5);
    chart.UpdateCell(5, 3, 16);
    // 165 degrees matches the heading readout text that the screenshot test writes.
    chart.SetHeading(165.0f);
}

TEST(CompassTemplate, ControlsTextsAndStatesAtStart) {
    ASSERT_TRUE(InitGui());
    CChartWindow dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetTitle(), LoadLocalizedString(35056));
    struct Case {
        int id;
        uint32_t textId;
    };
    const Case texts[] = {
        {cp::kInstructions, 35074}, {cp::kUsePitchRollGroup, 35115}, {cp::kNo, 35102},
        {cp::kYes, 35103},          {cp::kHeadingCaption, 35110},    {cp::kPitchCaption, 35111},
        {cp::kRollCaption, 35112},  {cp::kPitchLabel, 35077},        {cp::kHeadingLabel, 35078},
        {cp::kLegendNoData, 37210}, {cp::kLegendBestData, 37211},    {cp::kStart, 35075},
        {cp::kEndThisCycle, 35076}, {cp::kFactoryDefault, 35118},    {cp::kClose, 35057}};
    for (const Case& c : texts) {
        // Checking for a non-empty string first stops the equality below from passing when both
        // the control text and the resource are missing.
        EXPECT_FALSE(LoadLocalizedString(c.textId).empty()) << c.textId;
        EXPECT_EQ(dlg.GetItemText(c.id), LoadLocalizedString(c.textId)) << c.id;
    }
    const std::u16string scale[5] = {u"0°", u"90°", u"180°", u"270°", u"360°"};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(dlg.GetItemText(cp::kHeadingScaleLabels[k]), scale[k]);
    for (int id : {cp::kHeadingReadout, cp::kPitchReadout, cp::kRollReadout}) {
        EXPECT_TRUE(dlg.HasItem(id));
        // The three readouts exist but start blank; they only get text once readings arrive, as
        // the screenshot test fills them by hand.
        EXPECT_EQ(dlg.GetItemText(id), u"");
    }
    EXPECT_TRUE(dlg.IsChecked(cp::kNo));
    EXPECT_FALSE(dlg.IsChecked(cp::kYes));
    EXPECT_FALSE(dlg.IsItemVisible(cp::kPitchLabel));
    EXPECT_FALSE(dlg.IsItemVisible(cp::kEndThisCycle));
    EXPECT_FALSE(dlg.IsItemEnabled(cp::kEndThisCycle));
    for (int id : {cp::kStart, cp::kFactoryDefault, cp::kClose, cp::kNo, cp::kYes}) {
        EXPECT_TRUE(dlg.IsItemEnabled(id)) << id;
        EXPECT_TRUE(dlg.IsItemVisible(id)) << id;
    }
    // Clicking Yes must clear No: the two behave as one radio group, not as independent check
    // boxes.
    EXPECT_TRUE(dlg.ClickItem(cp::kYes));
    EXPECT_FALSE(dlg.IsChecked(cp::kNo));

    // Every control lies inside the client area, and the chart sits right under its scale.
    const auto* window = static_cast<const QWidget*>(dlg.NativeWindow());
    for (int id : {cp::kInstructions, cp::kStart, cp::kEndThisCycle, cp::kFactoryDefault,
                   cp::kClose, cp::kChart, cp::kLegend, cp::kHeadingReadout, cp::kHeadingScale}) {
        const PixelRect r = dlg.GetItemRect(id);
        EXPECT_GE(r.left, 0) << id;
        EXPECT_GE(r.top, 0) << id;
        // Rectangles are compared with the native window's width and height, so a control that
        // spills past the client area fails even when it is partly visible.
        EXPECT_LE(r.right, window->width()) << id;
        EXPECT_LE(r.bottom, window->height()) << id;
    }
    // The scale's bottom edge must equal the chart's top edge exactly, with no gap or overlap, so
    // the tick labels meet the columns they name.
    EXPECT_EQ(dlg.GetItemRect(cp::kHeadingScale).bottom, dlg.GetItemRect(cp::kChart).top);
}

TEST(CompassTemplate, ScreenshotsShowTheChartAsTheCoverageSays) {
    ASSERT_TRUE(InitGui());
    // One band is the default view. Four bands stand for a running cycle with pitch and roll in
    // use: Yes is checked, the pitch label and the end-cycle button are shown, and close and
    // factory-default are disabled.
    for (uint32_t bands : {1u, 4u}) {
        CChartWindow dlg;
        ASSERT_TRUE(dlg.Create());
        FillLikeASession(dlg.chart);
        dlg.chart.SetDisplayedRows(bands);
        if (bands == 4) {
            dlg.CheckRadioButton(cp::kNo, cp::kYes, cp::kYes);
            dlg.ShowItem(cp::kPitchLabel, true);
            dlg.ShowItem(cp::kEndThisCycle, true);
            dlg.EnableItem(cp::kEndThisCycle, true);
            dlg.EnableItem(cp::kClose, false);
            dlg.EnableItem(cp::kFactoryDefault, false);
            dlg.SetItemText(cp::kStart, LoadLocalizedString(35080));
            dlg.SetItemText(cp::kInstructions, LoadLocalizedString(35099));
            const PixelRect start = dlg.GetItemRect(cp::kStart);
            const PixelRect factory = dlg.GetItemRect(cp::kFactoryDefault);
            // The start button keeps its own width and vertical position, but its left edge moves
            // to the factory-default button's left edge.
            dlg.SetItemRect(cp::kStart, PixelRect{factory.left, start.top,
                                                  factory.left + start.Width(), start.bottom});
        }
        dlg.SetItemText(cp::kHeadingReadout, u"165°");
        dlg.SetItemText(cp::kPitchReadout, u"-5°");
        dlg.SetItemText(cp::kRollReadout, u"2°");
        const std::string path =
            std::string(AZIMBRA_BINARY_DIR) + "/compass_page_" + std::to_string(bands) + "band.png";
        ASSERT_TRUE(dlg.SaveScreenshot(path));

        QImage shot(QString::fromStdString(path));
        ASSERT_FALSE(shot.isNull());
        // Screenshots can be larger than the logical window, for example at twice the size; scale
        // converts control coordinates into image pixels.
        const double scale = static_cast<double>(shot.width()) /
                             static_cast<const QWidget*>(dlg.NativeWindow())->width();
        const PixelRect chartRect = dlg.GetItemRect(cp::kChart);
        auto at = [&](int column, int band) {
            // Samples the centre of a column and a band: with a 240-pixel chart, column 1 gives x
            // = left + 240*3/24 = left + 30, and band 2 of 4 in an 80-pixel chart gives y = top +
            // 80*5/8 = top + 50.
            const int x = chartRect.left + chartRect.Width() * (2 * column + 1) / 24;
            const int y =
                chartRect.top + chartRect.Height() * (2 * band + 1) / (2 * static_cast<int>(bands));
            return shot.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        const int top = 0, bottom = static_cast<int>(bands) - 1;
        auto q = [](Rgb c) { return QColor(c.r, c.g, c.b); };
        // An empty cell may show its red fill or its hatch lines, so either colour counts as
        // empty.
        auto empty = [&](QColor c) { return c == q(chart::kRed) || c == q(chart::kEmptyHatch); };
        // Column 0's best score in the top rows is 3, which is green; column 11 never got a
        // sample.
        EXPECT_EQ(at(0, top), q(chart::kGreen));
        EXPECT_TRUE(empty(at(11, top)));
        EXPECT_TRUE(empty(at(11, bottom)));
        if (bands == 4) {
            EXPECT_EQ(at(1, 1), q(chart::kGreen));       // row 4, score 8
            EXPECT_EQ(at(1, 2), q(chart::kYellowGreen)); // row 3, score 18
            EXPECT_EQ(at(3, 2), q(chart::kYellow));      // row 3, score 26
            EXPECT_TRUE(empty(at(0, bottom)));           // nothing nose-down
        }
    }
}

// Each heading label sits centred on its tick of the chart (the column edges at 0, 90, 180, 270
// and 360 degrees), in the dialog's own font and in fonts of other widths and sizes.
TEST(CompassTemplate, HeadingLabelsSitOnTheirTicksWhateverTheFont) {
    ASSERT_TRUE(InitGui());
    struct Font {
        const char* face;
        int points;
    };
    for (const Font& font : {Font{"MS Shell Dlg", 8}, Font{"DejaVu Sans Mono", 8},
                             Font{"DejaVu Serif", 12}, Font{"DejaVu Sans", 6}}) {
        SCOPED_TRACE(font.face + std::string(" ") + std::to_string(font.points));
        // The template is copied and its font changed before Create, so the layout is computed for
        // that font rather than rescaled afterwards.
        DialogTemplate t = CompassPageTemplate();
        t.fontFace = font.face;
        t.pointSize = font.points;
        CDialog dlg(t);
        ASSERT_TRUE(dlg.Create());
        const PixelRect chartRect = dlg.GetItemRect(cp::kChart);
        const auto* window = static_cast<const QWidget*>(dlg.NativeWindow());
        const QFontMetrics metrics(window->font());
        for (int k = 0; k < 5; ++k) {
            const PixelRect r = dlg.GetItemRect(cp::kHeadingScaleLabels[k]);
            // Ticks divide the chart width into quarters: for a chart at left 10 that is 200 wide,
            // k = 2 gives 10 + 100 = 110. The tolerance of 1 absorbs the integer halving of the
            // box centre.
            const int tick = chartRect.left + chartRect.Width() * k / 4;
            // The text is centred in its box, and the box on the tick.
            EXPECT_LE(std::abs((r.left + r.right) / 2 - tick), 1) << k;
            const QString text =
                QString::fromStdU16String(dlg.GetItemText(cp::kHeadingScaleLabels[k]));
            // The label must fit its box in this font, or centring the box would not centre the
            // visible text.
            EXPECT_LE(metrics.horizontalAdvance(text), r.Width()) << k;
            EXPECT_GE(r.left, 0) << k;
            EXPECT_LE(r.right, window->width()) << k;
        }
    }
}

// The legend's end labels fit their place in every language.
TEST(CompassTemplate, LegendLabelsFitInEveryLanguage) {
    ASSERT_TRUE(InitGui());
    for (uint32_t lcid :
         {0x0409u, 0x0407u, 0x0C0Au, 0x040Cu, 0x040Eu, 0x0411u, 0x0816u, 0x0419u, 0x0804u}) {
        SCOPED_TRACE(lcid);
        // Each locale changes which strings the dialog loads, so a fresh window is created inside
        // the loop for each one.
        SetThreadLocale(lcid);
        CChartWindow dlg;
        ASSERT_TRUE(dlg.Create());
        const auto* window = static_cast<const QWidget*>(dlg.NativeWindow());
        const QFontMetrics metrics(window->font());
        for (int id : {cp::kLegendNoData, cp::kLegendBestData}) {
            const std::u16string text = dlg.GetItemText(id);
            EXPECT_EQ(text, LoadLocalizedString(id == cp::kLegendNoData ? 37210 : 37211));
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdU16String(text)),
                      dlg.GetItemRect(id).Width())
                << id;
        }
        const PixelRect legend = dlg.GetItemRect(cp::kLegend);
        // The no-data label must end to the left of the legend bar and the best-data label must
        // start to its right, so neither covers the colour strip.
        EXPECT_LT(dlg.GetItemRect(cp::kLegendNoData).right, legend.left);
        EXPECT_GT(dlg.GetItemRect(cp::kLegendBestData).left, legend.right);
        if (lcid == 0x0419) {
            // For this one locale the filled chart is also saved, giving a screenshot of the page
            // with its localised texts.
            FillLikeASession(dlg.chart);
            EXPECT_TRUE(
                dlg.SaveScreenshot(std::string(AZIMBRA_BINARY_DIR) + "/compass_page_ru.png"));
        }
    }
    // Puts the thread back on the first locale in the list, so tests that run after this one do
    // not inherit the last locale of the loop.
    SetThreadLocale(0x0409);
}

} // namespace
