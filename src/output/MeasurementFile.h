// The QA/QC record in the host program's measurement file: calibration and evaluation results
// entered as "TestResult" elements under "Project"/"QA_QC". The file is the host's: the record's
// bytes are inserted and every other byte stays as it was.
#pragma once
#include "output/ResultItem.h"
#include "output/QaQcRecord.h"
#include "platform/SafeFile.h"

#include <functional>
#include <string>
#include <vector>

namespace azimbra {

enum class QaQcOutcome {
    Written,            // the record is in the file
    NoProject,          // a measurement file without "Project": left as it was, record not written
    NoSiteDischarge,    // no "QA_QC" and no "Site_Discharge" to place one after: left as it was
    NotMeasurementFile, // missing, not a regular file, or not XML at all (a plain text log):
                        // untouched; the only outcome after which a text block may go into it
    ForeignXml,         // well-formed XML with another root element: untouched
    UnsafeToRewrite,    // XML that cannot be changed safely (not well-formed, an encoding that is
                        // not byte-wise ASCII-compatible, a measurement file in UTF-16 or with a
                        // DOCTYPE internal subset): untouched
    ChangedByAnother,   // another program kept changing the file while the record was added
    Locked,             // another copy of this program held the file the whole time allowed
    SaveFailed,         // the file could not be read, or the new file could not be written or put
                        // in place: original untouched
};

// True only when the record reached the file; otherwise the results still need a home.
bool QaQcSucceeded(QaQcOutcome outcome);

// A short English name of the outcome, for logs and test output.
const char* QaQcOutcomeName(QaQcOutcome outcome);

// The steps of one write, in order. A test hook runs at each one: to kill the process there, to
// change the file as another program would, or to make the step fail.
enum class QaQcStep {
    Read,            // the file is read and the record planned; nothing written yet
    // Through a new file put in the old one's place:
    Staged,          // the new file is written, flushed and read back beside the original
    BeforeReplace,   // the original was found as it was read; the new file takes its place next
    Replaced,        // the new file is in place; the original not yet looked at again
    // In the file itself:
    BackupWritten,   // a copy of the original is on the disk in the state folder
    JournalWritten,  // the intent record is on the disk; the file is untouched
    BeforeTail,      // the file is checked once more, then its tail is overwritten
    TailHalfWritten, // half of the new tail is in the file
    TailWritten,     // the whole new tail is written and flushed, not yet read back
    Verified,        // the file read back as intended; the intent record is still there
    JournalCleared,  // the intent record is gone; the backup is still there
    Undoing,         // the write failed; the intent record says it is being undone, and the
                     // original's bytes go back next
};

const char* QaQcStepName(QaQcStep step);

// Points where tests step in.
struct QaQcHooks {
    ReplaceFileFn replace = nullptr; // instead of the rename that puts the file in place
    // Runs at every step with the attempt (0 for the first read of the file). False makes the step
    // fail as a write error would (a failed check where the step is a check).
    std::function<bool(QaQcStep step, int attempt)> at;
    int lockWaitMs = 10000;
};

// What an interrupted in-place write (the program killed or the power cut in the middle of it)
// came to when it was found again: by the next start of the program, or by the next write to
// the same file.
struct QaQcRecovery {
    enum class Result {
        Completed, // the record the write was entering is in the file now, and it reads back so
        Restored,  // the file is back as it was before the write, and reads back so
        LeftAlone, // the file was changed since (or is gone): left as it is; `kept` holds the
                   // original as it was before the interrupted write
        Failed,    // the file could not be put right; `kept` holds the original
    };
    std::string target;
    Result result = Result::Failed;
    std::string kept;
};

struct QaQcReport {
    QaQcOutcome outcome = QaQcOutcome::NotMeasurementFile;
    bool inPlace = false;   // written into the file itself (its folder takes no new files, it has
                            // other hard links, its owner or extended attributes could not be kept)
    int attempts = 0;       // reads of the file (two when it changed under us once)
    std::string backupPath; // a copy kept in the state folder: the original, when an in-place
                            // write failed and it could not be put back, or another program's
                            // version of the file that could not stay in place; else empty
    std::string detail;     // why the record was not written, in English
    std::vector<QaQcRecovery> recovered; // interrupted writes to this file found and settled
};

// Enters `items` (types 2 and 3; others are passed over) into the measurement file at `path`.
// The file is locked against other copies of this program, read and parsed once, and the record
// composed in the file's own line-end style and indentation. The new version is written beside
// the file (or, where that cannot keep what the file is, into the file itself after a backup and
// an intent record are on the disk), read back byte for byte and its changed stretch parsed; it
// takes the file's place only if the file is still as it was read, and afterwards the file as
// read is checked once more. A change by another program at any point is never written over:
// the record goes into the newest contents instead, a bounded number of times.
QaQcReport WriteQaQcRecordReport(const std::string& path, const std::vector<ResultItem>& items,
                                 const QaQcHooks& hooks = {});
QaQcOutcome WriteQaQcRecord(const std::string& path, const std::vector<ResultItem>& items,
                            ReplaceFileFn replace = nullptr);

// Settles every in-place write that a program no longer running left unfinished (its intent
// record in the state folder): the record is completed where the file holds the original or a
// part of the write, the original put back where the write was being undone, and a file changed
// since is left alone with the original kept. For the start of the program.
std::vector<QaQcRecovery> RecoverInterruptedWrites();

} // namespace azimbra
