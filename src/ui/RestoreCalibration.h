// Putting a field calibration back from a calibration data file: what the operator is shown and
// asked, the result text the restore leaves in the results, and its certificate's figures. The
// exchange with the instrument is the calibration window's (CompassPageRestore.cpp).
#pragma once
#include <string>

#include "link/KobRecords.h"
#include "output/CalFileReader.h"
#include "ui/Certificate.h"

namespace azimbra {

namespace compass_page {
// The calibration window's menu command that restores a calibration; no control of the template.
constexpr int kRestoreCommand = 646;
} // namespace compass_page

// How a restore ended.
enum class RestoreOutcome {
    NotStarted,   // the file was refused, or the window was busy: the instrument was not touched
    NotConnected, // the instrument could not be reached or did not send its calibration
    Declined,     // the operator answered No, or the file belongs to another instrument
    Restored,     // stored and read back as written
    Failed,       // the store failed; the message says what the instrument holds now
};

// A calibration data file as a restore shows and records it.
struct RestoreSource {
    std::string path;
    CalFileContents contents;
    std::u16string fileDate;    // its last write time, or empty
    std::u16string resultsText; // the results text of its generation, or empty
    RecordedError recorded;
};

// Reads the file and the results text beside it. False with the operator's message in `error`
// (which file, and why it cannot be restored from) when the file is not one to restore.
bool LoadRestoreSource(const std::string& path, RestoreSource& source, std::u16string& error);

// The typical error the results text recorded for the file's calibration, formatted, or why it
// is not known.
std::u16string RecordedErrorText(const RecordedError& recorded);

// The question before a restore: the file, its date and recorded error, its matrix and offset next
// to the instrument's, and what else the operator should know (another instrument's file, the
// same calibration already in force, a file without exact values).
std::u16string RestoreQuestion(const RestoreSource& source, const KobCalData& instrument);

// True when the file names a system serial number and the instrument another one.
bool SerialNumbersDiffer(const RestoreSource& source, const KobCalData& instrument);

// The restore's result text (lines ending CR LF): restored, or not with the store's failure and
// what the instrument holds now.
std::u16string RestoreResultText(const RestoreSource& source, bool restored,
                                 const std::u16string& failure = {});

// The certificate page's restore part, from the source and the field calibration before.
RestoredCalibration RestoredCalibrationOf(const RestoreSource& source, const KobCalData& before);

} // namespace azimbra
