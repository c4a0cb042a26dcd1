// Identifiers of the user-interface texts in the string tables (see Strings.h).
#pragma once
#include <cstdint>

namespace azimbra::ids {

// Lines of the calibration and evaluation result texts, in the order they are built.
inline constexpr uint32_t kResDataFromPriorCalibration = 36000; // "Data From Prior Calibration:"
inline constexpr uint32_t kResSampleGroups = 36001;             // "No. Sample Groups: %d"
inline constexpr uint32_t kResLevelHdgErrorCoeffs = 36002;      // "Level Hdg Error Coeffs"
inline constexpr uint32_t kResOffset = 36003;                   // "\tOffset: %.4f"
inline constexpr uint32_t kResOneCycle = 36004;                 // "\tOne Cycle: %.3f"
inline constexpr uint32_t kResTwoCycle = 36005;                 // "\tTwo Cycle: %.3f"
inline constexpr uint32_t kResOneCyclePhase = 36006;            // "\tOne Cycle Phase: %.3f"
inline constexpr uint32_t kResTwoCyclePhase = 36007;            // "\tTwo Cycle Phase: %.3f"
inline constexpr uint32_t kResDipAngle = 36008;                 // "Dip Angle: %.3f"
inline constexpr uint32_t kResTypicalHeadingError = 36009;      // "Typical Heading Error: < %.3f°"
inline constexpr uint32_t kResVectorAddition = 36010; // "Vector Addition Of ... Errors: %.3f°"
inline constexpr uint32_t kResNewCalibrationSaved = 36011; // "New Calibration with ... Saved"
inline constexpr uint32_t kResDataFromThisAttempt = 36012; // "Data From This Calibration Attempt:"
inline constexpr uint32_t kResCalibrationNotSaved = 36013; // "This Calibration NOT Saved"
inline constexpr uint32_t kResDataForCalibrationUsed = 36014; // "Data for Calibration Used:"

} // namespace azimbra::ids
