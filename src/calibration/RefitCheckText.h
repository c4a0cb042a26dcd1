// What the check by a converged refit says, in words: the operator's sentences (the window's
// completion message, the certificate) and the one line of an unattended summary or a replay.
#pragma once
#include <string>

#include "calibration/RefitCheck.h"

namespace azimbra {

// The figure with its allowance, or why there is none, and the warning when the check finds more
// than twice the Typical Error; one sentence a line. Empty when no verification ran (samples 0).
std::u16string RefitCheckText(const RefitCheck& check, double typicalError);

// "check: tilted 0.018 deg RMS, max 0.052; level 0.012 deg RMS, max 0.025, mean 0.003; sigma
// 0.009, at most 0.031 deg allowing 1.5 sigma (48 samples, 5 iterations)", the level-only and
// not-computed forms, and " WARNING ..." appended when it warns.
std::string RefitCheckSummary(const RefitCheck& check, double typicalError);

} // namespace azimbra
