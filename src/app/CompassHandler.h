// CCompassHandler: what Calibrate does in the main window: find the instrument's compass on the
// port and, for the supported one, run the calibration window on the same port.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "calibration/Evaluation.h"
#include "output/CalFiles.h"
#include "output/ResultItem.h"
#include "gui/Dialog.h"
#include "serial/IPort.h"
#include "ui/Certificate.h"

namespace azimbra {

class CCompassPage;

// Called inside the calibration window's modal loop once the window is up (unattended runs and
// tests drive the window through it). Null: the operator drives it.
using CompassPageDriver = std::function<void(CCompassPage& page)>;

struct CompassPageOutcome {
    std::vector<ResultItem> results;
    bool stored = false; // a new calibration was stored in the instrument and verified
    CalFilesResult calFiles; // what the window did with the .CAL file and results text
    bool concluded = false;  // a verified calibration was concluded: evaluation is its
    EvaluationResults evaluation;
};

// Runs a calibration window modally on port, with driver (if any) called once its loop runs.
// Shared by the handler and the main window's automatic run.
CompassPageOutcome RunCompassPage(IPort& port, const CompassPageDriver& driver,
                                  const CertificateContext& context = {});

class CCompassHandler {
public:
    // The port is borrowed; owner is the window that owns the handler's message boxes.
    CCompassHandler(IPort& port, const CDialog* owner, int reserved = 0);

    // Wakes the instrument with a soft ("===") or hard (line break) wake-up, asks for its compass,
    // and either runs the calibration window (its results are appended to results) or tells the
    // operator why not.
    void Calibrate(bool softBreak, std::vector<ResultItem>& results);

    void SetPageDriver(CompassPageDriver driver) { m_driver = std::move(driver); }
    // Where the results go, for the calibration certificate; the compass code is the handler's.
    void SetCertificateContext(const CertificateContext& context) { m_context = context; }
    // Called with true before detection and with false after it, on the window's thread: the
    // owner shows that it is busy (detection takes seconds, more than 20 on a silent port).
    void SetDetectionStatus(std::function<void(bool detecting)> status) {
        m_status = std::move(status);
    }
    // The detection result of the last Calibrate (kDetect... of link/Detection.h).
    int LastDetection() const { return m_lastDetection; }
    // Whether the last Calibrate showed the calibration window, and whether it stored one.
    bool PageRan() const { return m_pageRan; }
    bool Stored() const { return m_stored; }
    const CalFilesResult& CalFiles() const { return m_calFiles; }
    // The evaluation of the concluded calibration; false when none was concluded.
    bool ConcludedEvaluation(EvaluationResults& evaluation) const {
        if (m_concluded)
            evaluation = m_evaluation;
        return m_concluded;
    }

private:
    void Detect(bool softBreak);

    IPort& m_port;
    const CDialog* m_owner;
    CompassPageDriver m_driver;
    CertificateContext m_context;
    std::function<void(bool)> m_status;
    int m_lastDetection = 0;
    bool m_pageRan = false;
    bool m_stored = false;
    bool m_concluded = false;
    EvaluationResults m_evaluation;
    CalFilesResult m_calFiles;
};

} // namespace azimbra
