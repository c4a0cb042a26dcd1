// Dialog templates of the program's windows as data, with the ids of their controls.
#pragma once
#include "gui/DialogTemplate.h"

namespace azimbra {

// The calibration window (template 623).
namespace compass_page {
constexpr int kTemplateId = 623;
constexpr int kClose = 1;
constexpr int kInstructions = 624;
constexpr int kStart = 625;
constexpr int kEndThisCycle = 626;
constexpr int kPitchLabel = 627;
constexpr int kHeadingLabel = 628;
constexpr int kHeadingScale = 629;
constexpr int kChart = 630;
constexpr int kLegend = 631;
constexpr int kFactoryDefault = 632;
constexpr int kUsePitchRollGroup = 35114;
constexpr int kNo = 35100;
constexpr int kYes = 35101;
constexpr int kHeadingCaption = 35104;
constexpr int kHeadingReadout = 35105;
constexpr int kPitchCaption = 35106;
constexpr int kPitchReadout = 35107;
constexpr int kRollCaption = 35108;
constexpr int kRollReadout = 35109;
} // namespace compass_page

// Template 623 with its texts in the current display language.
DialogTemplate CompassPageTemplate();

} // namespace azimbra
