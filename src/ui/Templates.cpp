// The calibration window's layout: positions in dialog units and the numbers of its texts in the
// string tables, resolved in the display language when the template is made.
#include "ui/Templates.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/Strings.h"

namespace azimbra {
namespace {

struct ControlRow {
    int id;
    ControlKind kind;
    int x, y, w, h;
    uint32_t textId; // 0: use literal
    const char16_t* literal;
    uint32_t style;
};

} // namespace

std::vector<std::u16string> HeadingScaleLabels(std::u16string_view scale) {
    std::vector<std::u16string> labels;
    size_t i = 0;
    while (i < scale.size()) {
        while (i < scale.size() && (scale[i] == u' ' || scale[i] == u'\t'))
            ++i;
        const size_t start = i;
        while (i < scale.size() && scale[i] != u' ' && scale[i] != u'\t')
            ++i;
        if (i > start)
            labels.emplace_back(scale.substr(start, i - start));
    }
    if (labels.size() != 5)
        labels = {u"0\u00B0", u"90\u00B0", u"180\u00B0", u"270\u00B0", u"360\u00B0"};
    return labels;
}

DialogTemplate CompassPageTemplate() {
    using namespace compass_page;
    using K = ControlKind;
    static const ControlRow rows[] = {
        {kInstructions, K::Static, 15, 7, 200, 35, 35074, nullptr, kStyleMultiLine},
        {kUsePitchRollGroup, K::GroupBox, 15, 47, 58, 32, 35115, nullptr, kStyleNone},
        {kNo, K::RadioButton, 19, 56, 47, 10, 35102, nullptr, kStyleGroup | kStyleChecked},
        {kYes, K::RadioButton, 19, 67, 47, 10, 35103, nullptr, kStyleNone},
        {kHeadingCaption, K::Static, 159, 47, 30, 8, 35110, nullptr, kStyleGroup},
        {kHeadingReadout, K::Static, 190, 46, 25, 10, 0, u"", kStyleRight | kStyleBorder},
        {kPitchCaption, K::Static, 159, 58, 30, 8, 35111, nullptr, kStyleNone},
        {kPitchReadout, K::Static, 190, 57, 25, 10, 0, u"", kStyleRight | kStyleBorder},
        {kRollCaption, K::Static, 159, 69, 30, 8, 35112, nullptr, kStyleNone},
        {kRollReadout, K::Static, 190, 68, 25, 10, 0, u"", kStyleRight | kStyleBorder},
        {kPitchLabel, K::Static, 5, 110, 10, 42, 35077, nullptr, kStyleCentre | kStyleHidden},
        {kHeadingLabel, K::Static, 15, 90, 204, 8, 35078, nullptr, kStyleCentre},
        {kHeadingScale, K::Static, 15, 102, 202, 8, 35079, nullptr, kStyleNone}, // see below
        {kChart, K::Picture, 15, 110, 200, 42, 0, u"", kStyleNone},
        // The legend's ends say what they mean (no data, best data) where "0" and "5" stood;
        // the bitmap is narrower to leave them room in every language.
        {kLegendNoData, K::Static, 15, 158, 57, 8, 37210, nullptr, kStyleRight},
        {kLegend, K::Picture, 75, 157, 80, 10, 0, u"", kStyleNone},
        {kLegendBestData, K::Static, 158, 158, 57, 8, 37211, nullptr, kStyleNone},
        {kStart, K::PushButton, 86, 171, 58, 14, 35075, nullptr, kStyleNone},
        {kEndThisCycle, K::PushButton, 158, 171, 58, 14, 35076, nullptr,
         kStyleDisabled | kStyleHidden},
        {kFactoryDefault, K::PushButton, 14, 187, 58, 14, 35118, nullptr, kStyleNone},
        {kClose, K::PushButton, 90, 187, 50, 14, 35057, nullptr, kStyleDefault},
    };

    DialogTemplate t;
    t.title = LoadLocalizedString(35056);
    t.width = 230;
    t.height = 205;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 8;
    for (const ControlRow& r : rows) {
        if (r.id == kHeadingScale) {
            // One label per tick instead of one text spaced out with blanks, which drifts from
            // the ticks with any font but the one it was spaced for: each label is centred on
            // its tick, a quarter of the chart's 200 units apart.
            const std::vector<std::u16string> labels =
                HeadingScaleLabels(LoadLocalizedString(r.textId));
            for (int k = 0; k < 5; ++k)
                t.controls.push_back(ControlTemplate{kHeadingScaleLabels[k], r.kind,
                                                     r.x + 50 * k - 15, r.y, 30, r.h,
                                                     labels[static_cast<size_t>(k)], kStyleCentre});
            continue;
        }
        std::u16string text = r.textId ? LoadLocalizedString(r.textId) : std::u16string(r.literal);
        t.controls.push_back(
            ControlTemplate{r.id, r.kind, r.x, r.y, r.w, r.h, std::move(text), r.style});
    }
    return t;
}

} // namespace azimbra
