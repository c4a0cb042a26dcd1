// Where a calibration's result items end up: the QA/QC record of a measurement file, a plain
// text log, or, when the chosen file cannot take them, the rescue file.
#pragma once
#include "output/MeasurementFile.h"
#include "output/ResultItem.h"

#include <string>
#include <vector>

namespace azimbra {

struct ResultsDelivery {
    QaQcReport record;     // what the measurement-file writer made of the chosen file
    std::string writtenTo; // the file the results reached; empty when none took them
    bool rescued = false;  // they reached the rescue file because the chosen file refused them
    bool RecordRefused() const {
        return record.outcome != QaQcOutcome::Written &&
               record.outcome != QaQcOutcome::NotMeasurementFile;
    }
};

// Enters `items` into the measurement file at `path`. A file that is not XML at all takes them as
// a text block when `appendToPlainFile` (the operator's own log); otherwise, and whenever the
// file cannot take them, they are appended to `rescueFile` (never to an XML file, which its
// program could no longer read), which only ever grows.
ResultsDelivery DeliverResults(const std::string& path, const std::vector<ResultItem>& items,
                               bool appendToPlainFile, const std::string& rescueFile);

} // namespace azimbra
