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
    // The diagnostic stream file as it was when the options were read, so that the summary can
    // tell a file this run wrote from one an earlier run left.
    std::string streamBefore;
    bool pitchRoll = false; // --pitch-roll: "Use Pitch/Roll?" Yes, the accurate way
    // --restore=FILE.CAL: put that file's field calibration back instead of calibrating.
    std::string restorePath;
};

// A fingerprint of a file's size and modification time; empty when there is no such file.
std::string FileFingerprint(const std::string& path);

// Reads the four options; the command line's own keys are not affected by them.
UnattendedOptions ParseUnattendedOptions(int argc, char** argv);

// True when there is a window system to show windows on.
bool HasDisplay();

// The safe answer: No to every question (a worse or out-of-limit calibration is not stored, a
// read-only log stops the run), Cancel where OK would go on, OK to notices.
int UnattendedAnswer(const MessageBoxRecord& box);

// Selects "Use Pitch/Roll?" Yes when asked to, presses Start once the window is up, then closes the window when the calibration has
// concluded, when Start did not begin sampling, or after the time limit.
CompassPageDriver UnattendedPageDriver(const UnattendedOptions& options);

// 0 when the last calibration was stored and verified, its results reached the chosen file (or
// there was no file to write them to), and its .CAL file and results text were written where
// asked for; 3 otherwise (results that went to the rescue file included).
int UnattendedExitCode(const CMainDlg& dialog);

// The run's result texts and the files this run wrote (results file, calibration data files and
// certificate in the current folder, diagnostic stream), and every file it could not write with
// the reason.
std::string UnattendedSummary(const CMainDlg& dialog, const UnattendedOptions& options);
// Prints UnattendedSummary to standard output.
void PrintUnattendedSummary(const CMainDlg& dialog, const UnattendedOptions& options);

} // namespace azimbra
