// Dialog templates as plain data: title, client size and font of a dialog, and its controls with
// positions in dialog units, so every window of the program is described the same way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace azimbra {

// Id of controls nobody addresses (labels, frames).
constexpr int kNoControlId = -1;

enum class ControlKind {
    Static,       // text label
    GroupBox,     // titled frame drawn behind the controls it surrounds
    RadioButton,  // automatic radio button; a group runs from a kStyleGroup radio to the next one
    CheckBox,     // automatic check box
    PushButton,   // kStyleDefault marks the button that Enter presses
    Edit,         // single-line edit field
    ComboBox,     // drop-down combo box with an edit field; h is the height of the dropped list
    DropDownList, // drop-down list without an edit field; h is the height of the dropped list
    ListBox,      // list of entries
    Picture,      // area painted by the dialog (OnPaint) or showing an image (SetItemImage)
};

// Style flags of a control; combine with |.
enum ControlStyle : uint32_t {
    kStyleNone = 0,
    kStyleDisabled = 1u << 0,
    kStyleHidden = 1u << 1,
    kStyleGroup = 1u << 2,     // starts a radio group
    kStyleDefault = 1u << 3,   // default push button
    kStyleCentre = 1u << 4,    // statics: centred text
    kStyleRight = 1u << 5,     // statics: right-aligned text
    kStyleMultiLine = 1u << 6, // statics: words wrap onto further lines
    kStyleBorder = 1u << 7,    // thin border around statics, edits, pictures
    kStyleReadOnly = 1u << 8,  // edits
    kStyleChecked = 1u << 9,   // radio buttons and check boxes checked at creation
};

struct ControlTemplate {
    int id = kNoControlId;
    ControlKind kind = ControlKind::Static;
    int x = 0, y = 0, w = 0, h = 0; // dialog units
    std::u16string text;
    uint32_t style = kStyleNone;
};

struct DialogTemplate {
    std::u16string title;
    int width = 0, height = 0; // client area, dialog units
    // The classic shell dialog font; the dialog layer maps it to the system's user-interface font.
    std::string fontFace = "MS Shell Dlg";
    int pointSize = 8;
    std::vector<ControlTemplate> controls;
};

// Pixels per 4 horizontal and per 8 vertical dialog units of a font.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// Base units the way the window system derives them: the average width of the 52 letters A..Z
// and a..z, rounded to whole pixels, and the font height.
DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int fontHeight);

// a * b / c rounded half away from zero, in 64 bits.
int MulDivRound(int a, int b, int c);

inline int DluToPixelsX(int dlu, DialogBaseUnits base) {
    return MulDivRound(dlu, base.x, 4);
}
inline int DluToPixelsY(int dlu, DialogBaseUnits base) {
    return MulDivRound(dlu, base.y, 8);
}

} // namespace azimbra
