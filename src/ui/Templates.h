// Dialog templates of the program's windows as data, with the ids of their controls.
#pragma once
#include "gui/DialogTemplate.h"

#include <string>
#include <string_view>
#include <vector>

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
constexpr int kHeadingScale = 629; // the "0°" label of the heading scale
// The five labels of the heading scale, 0° to 360°, each centred on its tick of the chart.
constexpr int kHeadingScaleLabels[5] = {kHeadingScale, 640, 641, 642, 643};
// What the two ends of the legend mean.
constexpr int kLegendNoData = 644;
constexpr int kLegendBestData = 645;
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

// The five labels of the heading scale from its text (35079), which spaces them out with blanks;
// 0° to 360° when the text does not hold five.
std::vector<std::u16string> HeadingScaleLabels(std::u16string_view scale);

// Template 623 with its texts in the current display language.
DialogTemplate CompassPageTemplate();

} // namespace azimbra
