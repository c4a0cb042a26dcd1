// Layouts of the main window, the About box and the serial settings dialog in dialog units.
#include "app/MainTemplates.h"

namespace azimbra {
namespace {

// Builds one control entry, passing each field in ControlTemplate's order; style is kStyleNone
// unless a control needs another.
ControlTemplate Control(int id, ControlKind kind, int x, int y, int w, int h, std::u16string text,
                        uint32_t style = kStyleNone) {
    return ControlTemplate{id, kind, x, y, w, h, std::move(text), style};
}

} // namespace

// Coordinates and sizes are in dialog units inside a 213 by 165 area; each id comes from main_dlg,
// and labels the code never addresses use kNoControlId.
DialogTemplate MainDialogTemplate() {
    using namespace main_dlg;
    using K = ControlKind;
    DialogTemplate t;
    t.title = u"KOB Compass Calibration";
    t.width = 213;
    t.height = 165;
    // Soft carries kStyleGroup and Hard, the next entry, carries none, so the two break-type
    // buttons are one group. The log path field is read-only, so its text is set from code rather
    // than typed. Close has the default style and the id kClose.
    t.controls = {
        Control(kAbout, K::PushButton, 190, 0, 22, 14, u"?"),
        Control(kCommPortLabel, K::Static, 48, 30, 38, 8, u"Comm. Port"),
        Control(kPort, K::Static, 108, 30, 42, 8, u"COM 1"),
        Control(kBaudLabel, K::Static, 48, 48, 34, 8, u"Baud Rate"),
        Control(kBaud, K::Static, 108, 48, 42, 8, u"115200"),
        Control(kNoControlId, K::Static, 48, 66, 60, 8, u"Break Type:"),
        Control(kSoft, K::RadioButton, 108, 66, 30, 8, u"Soft", kStyleGroup),
        Control(kHard, K::RadioButton, 140, 66, 30, 8, u"Hard"),
        Control(kNoControlId, K::Static, 6, 97, 46, 8, u"Select Log File"),
        Control(kBrowse, K::PushButton, 170, 94, 42, 14, u"Browse"),
        Control(kLogPath, K::Edit, 2, 109, 210, 14, u"", kStyleReadOnly | kStyleBorder),
        Control(kCommPortButton, K::PushButton, 11, 134, 55, 14, u"Comm. Port"),
        Control(kCalibrate, K::PushButton, 79, 134, 58, 14, u"Calibrate"),
        Control(kClose, K::PushButton, 145, 134, 55, 14, u"Close", kStyleDefault),
    };
    return t;
}

DialogTemplate AboutBoxTemplate() {
    using namespace about_box;
    using K = ControlKind;
    DialogTemplate t;
    t.title = u"About";
    t.width = 213;
    t.height = 152;
    // The group box runs from x 7 to 206 of the 213-wide box and frames the icon and the text. The
    // OK button uses the literal id 1 rather than an about_box constant.
    t.controls = {
        Control(kNoControlId, K::GroupBox, 7, 7, 199, 112, u""),
        Control(kIcon, K::Picture, 20, 24, 24, 24, u""),
        Control(kText, K::Static, 56, 24, 140, 80,
                u"Azimbra Version 1.3\n\nCalibration of the KOB sensor module's magnetic "
                u"compass in water-current profilers.",
                kStyleMultiLine),
        Control(1, K::PushButton, 81, 129, 50, 14, u"OK", kStyleDefault),
    };
    return t;
}

DialogTemplate SerialConfigTemplate() {
    using namespace serial_dlg;
    using K = ControlKind;
    // The lists are wide enough for a port entry with its device, "COM 128 (rfcomm31)"; the
    // frame, the dialog and the buttons beside them make room for that.
    constexpr int kListWidth = 90;
    // kWider = 90 - 60 = 30 widens the dialog to 241 and the frame to 171. A list starting at x 82
    // then ends at 172, inside the frame's right edge at 180, and the buttons move to x 185.
    constexpr int kWider = kListWidth - 60;
    DialogTemplate t;
    t.title = u"Serial Communication Settings";
    t.width = 211 + kWider;
    t.height = 137;
    // OK and Cancel use the fixed ids 1 and 2 rather than serial_dlg constants.
    t.controls = {
        Control(kGroup, K::GroupBox, 9, 9, 141 + kWider, 116, u"Comm.Settings"),
        Control(kPortLabel, K::Static, 17, 30, 58, 8, u"Comm Port"),
        Control(kPortList, K::ComboBox, 82, 28, kListWidth, 60, u""),
        Control(kBaudLabel, K::Static, 17, 49, 58, 8, u"Baudrate"),
        Control(kBaudList, K::ComboBox, 82, 47, kListWidth, 90, u""),
        Control(kDataBitsLabel, K::Static, 17, 68, 58, 8, u"Databits"),
        Control(kDataBitsList, K::ComboBox, 82, 66, kListWidth, 60, u""),
        Control(kParityLabel, K::Static, 17, 86, 58, 8, u"Parity"),
        Control(kParityList, K::ComboBox, 82, 86, kListWidth, 60, u""),
        Control(kStopBitsLabel, K::Static, 17, 106, 58, 8, u"Stopbits"),
        Control(kStopBitsList, K::ComboBox, 82, 105, kListWidth, 60, u""),
        Control(1, K::PushButton, 155 + kWider, 14, 50, 14, u"OK", kStyleDefault),
        Control(2, K::PushButton, 155 + kWider, 33, 50, 14, u"Cancel"),
    };
    return t;
}

} // namespace azimbra
