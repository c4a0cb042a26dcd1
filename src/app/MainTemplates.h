// Templates of the main window (129), the About box (100) and the serial settings dialog (104),
// with the ids of their controls.
#pragma once
#include "gui/DialogTemplate.h"

namespace azimbra {

namespace main_dlg {
constexpr int kTemplateId = 129;
constexpr int kClose = 1;
constexpr int kCalibrate = 1000;
constexpr int kCommPortButton = 1001;
constexpr int kCommPortLabel = 1002;
constexpr int kBaudLabel = 1003;
constexpr int kPort = 1004;
constexpr int kBaud = 1005;
constexpr int kLogPath = 1006;
constexpr int kBrowse = 1007;
constexpr int kSoft = 1019;
constexpr int kHard = 1020;
constexpr int kAbout = 57664;
} // namespace main_dlg

namespace about_box {
constexpr int kTemplateId = 100;
constexpr int kIcon = 101;
constexpr int kText = 102;
} // namespace about_box

namespace serial_dlg {
constexpr int kTemplateId = 104;
constexpr int kGroup = 206;
constexpr int kPortLabel = 349;
constexpr int kBaudLabel = 350;
constexpr int kDataBitsLabel = 351;
constexpr int kParityLabel = 352;
constexpr int kStopBitsLabel = 353;
constexpr int kPortList = 201;
constexpr int kBaudList = 202;
constexpr int kDataBitsList = 203;
constexpr int kParityList = 204;
constexpr int kStopBitsList = 205;
} // namespace serial_dlg

// The main window; its texts are never translated.
DialogTemplate MainDialogTemplate();
DialogTemplate AboutBoxTemplate();
// With its English texts; the dialog puts the display language's texts in at start.
DialogTemplate SerialConfigTemplate();

} // namespace azimbra
