// Unattended runs (production rigs, end-to-end tests): the usual flow without a person, message
// boxes answered by a fixed safe policy and printed, the calibration window driven to its end.
#pragma once
#include <string>

#include "app/CompassHandler.h"
#include "gui/MessageBox.h"

namespace azimbra {

class CMainDlg;

struct UnattendedOptions {
    bool enabled = false;       // --unattended
    int timeoutSeconds = 600;   // --timeout=SECONDS: the calibration window's longest run
    std::string screenshotPath; // --screenshot=PATH: the finished calibration window
};

// Reads the three options; the command line's own keys are not affected by them.
UnattendedOptions ParseUnattendedOptions(int argc, char** argv);

// True when there is a window system to show windows on.
bool HasDisplay();

// The safe answer: No to every question (a worse or out-of-limit calibration is not stored, a
// read-only log stops the run), Cancel where OK would go on, OK to notices.
int UnattendedAnswer(const MessageBoxRecord& box);

// Presses Start once the window is up, then closes the window when the calibration has
// concluded, when Start did not begin sampling, or after the time limit.
CompassPageDriver UnattendedPageDriver(const UnattendedOptions& options);

// 0 when the last calibration was stored and verified and its results reached their file (or
// there was no file to write them to); 3 otherwise.
int UnattendedExitCode(const CMainDlg& dialog);

// Prints the run's result texts and the files it wrote (results file, calibration data files and
// certificate in the current folder) to standard output.
void PrintUnattendedSummary(const CMainDlg& dialog, const UnattendedOptions& options);

} // namespace azimbra
