// Messages about interrupted in-place writes and what became of them.
#include "app/InterruptedWrites.h"

#include "gui/MessageBox.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {

// Each settled write gets a box of its own, one after another; the text joins the target's path
// with a sentence about its outcome, and that sentence names the kept original only for LeftAlone
// and Failed.
void ReportInterruptedWrites(const CDialog* owner, const std::vector<QaQcRecovery>& settled) {
    for (const QaQcRecovery& r : settled) {
        const std::u16string kept = NarrowToUtf16(r.kept);
        std::u16string what;
        switch (r.result) {
        case QaQcRecovery::Result::Completed:
            what = LoadLocalizedString(ids::kInterruptedCompleted);
            break;
        case QaQcRecovery::Result::Restored:
            what = LoadLocalizedString(ids::kInterruptedRestored);
            break;
        case QaQcRecovery::Result::LeftAlone:
            what = FillInAll(LoadLocalizedString(ids::kInterruptedLeftAlone), {kept});
            break;
        case QaQcRecovery::Result::Failed:
            what = FillInAll(LoadLocalizedString(ids::kInterruptedFailed), {kept});
            break;
        }
        // Completed and Restored show as a warning; the two outcomes that point to a kept original
        // show as an error, with the matching title and icon.
        const bool fine = r.result == QaQcRecovery::Result::Completed ||
                          r.result == QaQcRecovery::Result::Restored;
        ShowMessageBox(owner,
                       FillInAll(LoadLocalizedString(ids::kInterruptedWrite),
                                 {NarrowToUtf16(r.target), what}),
                       LoadLocalizedString(fine ? ids::kWarning : ids::kError),
                       fine ? MsgIcon::Warning : MsgIcon::Error, MsgButtons::Ok);
    }
}

// The same four outcomes as the boxes, in fixed English; for example, target "a.xml" with
// Completed gives "interrupted write into a.xml: completed".
std::string InterruptedWriteLine(const QaQcRecovery& settled) {
    std::string line = "interrupted write into " + settled.target + ": ";
    switch (settled.result) {
    case QaQcRecovery::Result::Completed:
        return line + "completed";
    case QaQcRecovery::Result::Restored:
        return line + "put back as it was";
    case QaQcRecovery::Result::LeftAlone:
        return line + "changed since, left as it is; the original is kept in " + settled.kept;
    case QaQcRecovery::Result::Failed:
        return line + "could not be put right; the original is kept in " + settled.kept;
    }
    // Reached only by a result value outside the four cases; the line then ends after the colon.
    return line;
}

} // namespace azimbra
