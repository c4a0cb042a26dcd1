// The QA/QC record in the host program's measurement file: calibration and evaluation results
// entered as "TestResult" elements under "Project"/"QA_QC". The file is the host's: the record's
// bytes are inserted and every other byte stays as it was.
#pragma once
#include "output/ResultItem.h"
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

// Points where tests step in.
struct QaQcHooks {
    ReplaceFileFn replace = nullptr;           // instead of the rename that puts the file in place
    std::function<void(int attempt)> afterRead; // between reading the file and replacing it
    std::function<bool()> failAfterInPlaceWrite; // true: treat an in-place write as failed
    int lockWaitMs = 10000;
};

struct QaQcReport {
    QaQcOutcome outcome = QaQcOutcome::NotMeasurementFile;
    bool inPlace = false;   // written into the file itself (its folder takes no new files, it has
                            // other hard links, or its owner could not be kept)
    int attempts = 0;       // reads of the file (two when it changed under us once)
    std::string backupPath; // a copy of the original kept in the state folder because an in-place
                            // write failed and the original could not be put back; else empty
    std::string detail;     // why the record was not written, in English
};

// Enters `items` (types 2 and 3; others are passed over) into the measurement file at `path`.
// The file is locked against other copies of this program, read, and the record composed in the
// file's own line-end style and indentation; the new version is parsed again and compared with
// the original outside the record before it replaces the file, and only if the file has not
// changed since it was read (otherwise once more from the new contents).
QaQcReport WriteQaQcRecordReport(const std::string& path, const std::vector<ResultItem>& items,
                                 const QaQcHooks& hooks = {});
QaQcOutcome WriteQaQcRecord(const std::string& path, const std::vector<ResultItem>& items,
                            ReplaceFileFn replace = nullptr);

// The texts of an item as a reader of the file gets them back: characters XML cannot hold
// become U+FFFD.
std::string QaQcStoredText(const std::u16string& text);

} // namespace azimbra
