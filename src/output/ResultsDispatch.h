// Where a calibration's result items end up: the QA/QC record of a measurement file, a plain
// text log, or, when the chosen file cannot take them, the fallback text log.
#pragma once
#include "output/MeasurementFile.h"
#include "output/ResultItem.h"

#include <string>
#include <vector>

namespace azimbra {

struct ResultsDelivery {
    QaQcReport record;     // what the measurement-file writer made of the chosen file
    std::string writtenTo; // the file the results reached; empty when none took them
    bool fellBack = false; // they reached the fallback log because the chosen file refused them
    bool RecordRefused() const {
        return record.outcome != QaQcOutcome::Written &&
               record.outcome != QaQcOutcome::NotMeasurementFile;
    }
};

// Enters `items` into the measurement file at `path`. A file that is no measurement file takes
// them as a text block when `appendToPlainFile` (the operator's own log); otherwise, and whenever
// a measurement file cannot take the record, they are appended to `fallbackLog` (never to the
// measurement file itself, which its host could no longer read).
ResultsDelivery DeliverResults(const std::string& path, const std::vector<ResultItem>& items,
                               bool appendToPlainFile, const std::string& fallbackLog);

} // namespace azimbra
