// What the operator hears of in-place writes into measurement files that a kill or a power cut
// cut short: found and settled at the start of the program or at the next write to the file.
#pragma once
#include "output/MeasurementFile.h"

#include <string>
#include <vector>

namespace azimbra {

class CDialog;

// One warning box per settled write, in the display language.
void ReportInterruptedWrites(const CDialog* owner, const std::vector<QaQcRecovery>& settled);

// One English line per settled write, for the unattended summary.
std::string InterruptedWriteLine(const QaQcRecovery& settled);

} // namespace azimbra
