// The QA/QC record in the host program's measurement file: calibration and evaluation results
// entered as "TestResult" elements under "Project"/"QA_QC".
#pragma once
#include "output/ResultItem.h"
#include "platform/SafeFile.h"

#include <string>
#include <vector>

namespace azimbra {

enum class QaQcOutcome {
    Written,            // the results were entered and the file replaced
    NoProject,          // a measurement file without "Project": left as it was
    NoSiteDischarge,    // a new "QA_QC" had no "Site_Discharge" to follow: saved without it
    NotMeasurementFile, // missing, unreadable, not XML, or another root element: untouched
    UnsafeToRewrite,    // a measurement file that the XML library would not carry through
                        // unchanged (e.g. a DOCTYPE with an internal subset): untouched
    SaveFailed,         // the new file could not be written or put in place: original untouched
};

// True for the outcomes in which the file was a measurement file that took the results as far
// as its layout allows; otherwise the results still need a home (the text log).
bool QaQcSucceeded(QaQcOutcome outcome);

// A short English name of the outcome, for messages and test output.
const char* QaQcOutcomeName(QaQcOutcome outcome);

// Enters `items` (types 2 and 3; others are passed over) into the measurement file at `path`.
// The file is replaced only as a whole and only after the changed document has been printed,
// read back and found to hold exactly the loaded document plus the new elements. `replace` is
// for tests; see ReplaceFileContents.
QaQcOutcome WriteQaQcRecord(const std::string& path, const std::vector<ResultItem>& items,
                            ReplaceFileFn replace = nullptr);

} // namespace azimbra
