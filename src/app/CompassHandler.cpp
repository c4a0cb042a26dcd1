// The compass handler: detection under the wait cursor, the operator's message for each outcome,
// and the calibration window for the supported compass.
#include "app/CompassHandler.h"

#include <QObject>
#include <QTimer>

#include "gui/Busy.h"
#include "gui/MessageBox.h"
#include "link/Detection.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"
#include "ui/CompassPage.h"

namespace azimbra {

CompassPageOutcome RunCompassPage(IPort& port, const CompassPageDriver& driver,
                                  const CertificateContext& context) {
    CCompassPage page;
    page.SetPort(&port);
    page.SetCertificateContext(context);
    // The window's modal loop runs the driver once the window is up. A timer event and not a
    // queued GUI call: this may itself run inside a queued call, which the queue does not nest.
    // The guard drops the event if the window never reaches its loop.
    QObject guard;
    if (driver) {
        CCompassPage* target = &page;
        QTimer::singleShot(0, &guard, [target, driver] {
            if (target->IsCreated() && !target->IsEnded())
                driver(*target);
        });
    }
    page.DoModal();
    CompassPageOutcome outcome;
    outcome.results = page.Results();
    outcome.stored = page.CalibrationState() == kCalStateStored;
    outcome.calFiles = page.CalFiles();
    outcome.concluded = page.ConcludedEvaluation(outcome.evaluation);
    return outcome;
}

CCompassHandler::CCompassHandler(IPort& port, const CDialog* owner, int)
    : m_port(port), m_owner(owner) {}

void CCompassHandler::Detect(bool softBreak) {
    // The exchange runs beside the window's thread, so the windows keep painting and take no
    // input meanwhile; the status is taken back however detection ends.
    struct Status {
        const std::function<void(bool)>& show;
        explicit Status(const std::function<void(bool)>& s) : show(s) {
            if (show)
                show(true);
        }
        ~Status() {
            if (show)
                show(false);
        }
    } status(m_status);
    RunBusy([this, softBreak] { m_lastDetection = DetectCompass(m_port, softBreak); });
}

void CCompassHandler::Calibrate(bool softBreak, std::vector<ResultItem>& results) {
    // Restores the cursor on every way out, the exception's included.
    std::optional<CWaitCursor> wait;
    m_pageRan = false;
    m_stored = false;
    m_calFiles = CalFilesResult{};
    m_concluded = false;
    try {
        wait.emplace();
        Detect(softBreak);
        wait.reset();
        if (m_lastDetection == kDetectKob) {
            m_pageRan = true;
            CertificateContext context = m_context;
            context.compassCode.assign(1, u'2'); // the answer "SZ 2" that detection accepts
            const CompassPageOutcome outcome = RunCompassPage(m_port, m_driver, context);
            m_stored = outcome.stored;
            m_calFiles = outcome.calFiles;
            m_concluded = outcome.concluded;
            m_evaluation = outcome.evaluation;
            results.insert(results.end(), outcome.results.begin(), outcome.results.end());
        } else {
            ShowMessageBox(m_owner, DetectionMessage(m_lastDetection),
                           LoadLocalizedString(ids::kCommunicationsError), MsgIcon::Error,
                           MsgButtons::Ok);
        }
    } catch (...) {
        wait.reset();
        ShowMessageBox(
            nullptr,
            FillIn(LoadLocalizedString(ids::kExceptionInQuiet), u"CCompassHandler::Calibrate"),
            LoadLocalizedString(ids::kError), MsgIcon::Warning, MsgButtons::Ok);
    }
}

} // namespace azimbra
