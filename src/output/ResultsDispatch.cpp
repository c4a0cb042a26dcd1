// The results dispatch: measurement file, text log, rescue file.
#include "output/ResultsDispatch.h"

#include "output/ResultsLog.h"

namespace azimbra {

// The chosen file is tried first as a measurement file; on success the other two routes are never
// tried.
ResultsDelivery DeliverResults(const std::string& path, const std::vector<ResultItem>& items,
                               bool appendToPlainFile, const std::string& rescueFile) {
    ResultsDelivery delivery;
    delivery.record = WriteQaQcRecordReport(path, items);
    if (delivery.record.outcome == QaQcOutcome::Written) {
        delivery.writtenTo = path;
        return delivery;
    }
    // Only a file that is not a measurement file at all may take the text block; any other refusal
    // goes straight to the rescue file.
    const bool plainFile = delivery.record.outcome == QaQcOutcome::NotMeasurementFile;
    if (plainFile && appendToPlainFile && AppendResultsLog(path, items)) {
        delivery.writtenTo = path;
        return delivery;
    }
    // The rescue file is skipped when it is the chosen file itself, which has just refused the
    // items. When the rescue append fails too, writtenTo stays empty and rescued stays false.
    if (!rescueFile.empty() && rescueFile != path && AppendRescueFile(rescueFile, items)) {
        delivery.writtenTo = rescueFile;
        delivery.rescued = true;
    }
    return delivery;
}

} // namespace azimbra
