// One result of a calibration run as the calibration dialog hands it to the result writers.
#pragma once
#include <cstdint>
#include <string>

namespace azimbra {

constexpr int32_t kResultCalibration = 2;
constexpr int32_t kResultEvaluation = 3;

struct ResultItem {
    int32_t type = 0;         // kResultCalibration or kResultEvaluation
    std::u16string timeStamp; // "yy/mm/dd hh:mm:ss" followed by CR LF
    std::u16string text;
};

} // namespace azimbra
