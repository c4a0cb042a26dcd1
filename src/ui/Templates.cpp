// The calibration window's layout: positions in dialog units and the numbers of its texts in the
// string tables, resolved in the display language when the template is made.
#include "ui/Templates.h"

#include <cstdint>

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
        {kHeadingScale, K::Static, 15, 102, 202, 8, 35079, nullptr, kStyleNone},
        {kChart, K::Picture, 15, 110, 200, 42, 0, u"", kStyleNone},
        {kNoControlId, K::Static, 40, 157, 10, 8, 0, u"0", kStyleNone},
        {kLegend, K::Picture, 59, 157, 107, 10, 0, u"", kStyleNone},
        {kNoControlId, K::Static, 180, 157, 10, 8, 0, u"5", kStyleNone},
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
        std::u16string text = r.textId ? LoadLocalizedString(r.textId) : std::u16string(r.literal);
        t.controls.push_back(
            ControlTemplate{r.id, r.kind, r.x, r.y, r.w, r.h, std::move(text), r.style});
    }
    return t;
}

} // namespace azimbra
