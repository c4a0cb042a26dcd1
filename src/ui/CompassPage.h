// CCompassPage: the operator's calibration window. Wakes the instrument, reads its calibration
// record, runs the sampling thread and the calibration step, and collects the result items.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "calibration/CalibrationStep.h"
#include "calibration/Orientation.h"
#include "gui/Dialog.h"
#include "link/KobLink.h"
#include "link/SamplingThread.h"
#include "link/TextCommands.h"
#include "output/CalFiles.h"
#include "output/ResultItem.h"
#include "platform/CriticalSection.h"
#include "serial/IPort.h"
#include "ui/Certificate.h"
#include "ui/CoverageChart.h"
#include "ui/RestoreCalibration.h"

namespace azimbra {

// Calibration states of the window.
constexpr int kCalStateNone = 0;     // no sampling yet
constexpr int kCalStateSampling = 1; // sampling started, no new calibration stored
constexpr int kCalStateStored = 2;   // a new calibration has been stored and verified

// The module's elements during calibration (heading to magnetometer, time step and its kin).
constexpr uint32_t kCalibrationMask1 = 233023;
constexpr uint32_t kCalibrationMask2 = 1760;

class CCompassPage : public CDialog, private ICalibrationHost, private ISamplingHost {
public:
    using StreamDebugReader = std::function<std::optional<uint32_t>()>;

    // streamDebug reads the host program's "StreamDebug" value at dialog start.
    explicit CCompassPage(StreamDebugReader streamDebug = nullptr);
    ~CCompassPage() override;

    // The open link to the instrument; borrowed, set before the dialog is shown.
    void SetPort(IPort* port);
    // What the caller knows for the certificate (compass code, where the results go).
    void SetCertificateContext(const CertificateContext& context) { m_certContext = context; }
    // The module's identity as read at the last Start (valid 0 when it did not answer).
    const KobIdentity& Identity() const { return m_identity; }
    // The results, in the order appended; the caller copies them after the dialog has closed.
    std::vector<ResultItem> Results() const;
    // What the last concluded calibration did with its .CAL file and results text.
    CalFilesResult CalFiles() const;
    // The evaluation of the last concluded calibration (its check by a converged refit with it);
    // false when no calibration was concluded. Read after the dialog has closed.
    bool ConcludedEvaluation(EvaluationResults& evaluation) const;

    // Operator actions: the dispatch by control id, and the handlers it calls.
    void OnCommand(int id, int notification) override;
    void OnBnClickedStartCalibration();
    void OnBnClickedFactoryDefault();
    void OnBnClickedEndThisCycle();
    void OnBnClickedClose();
    void OnPitchRollChoice(int radioId);
    // The window menu's restore command: the operator picks a calibration data file, sees it next
    // to the instrument's calibration and confirms.
    void OnRestoreCalibration();
    // Puts the field calibration of a calibration data file back into the instrument: set, stored
    // and read back as a calibration is, the previous one put back when that fails, and the
    // instrument left in command mode as it was found. ask: show both calibrations and ask first
    // (an unattended run's command line has already answered, and a file of another instrument is
    // refused instead). Only while the window is idle. The result item follows, and when restored,
    // the data file, results text and certificate of a new generation.
    RestoreOutcome RestoreCalibrationFromFile(const std::string& path, bool ask);

    // State for the window's callers and tests.
    int CalibrationState() const { return m_calState.load(); }
    bool IsConnected() const { return m_connected; }
    bool HasSamplingThread() const { return m_haveThread.load(); }
    // True once the sampling thread has left its loop (or none ran).
    bool SamplingStopped() const { return m_thread.HasLeftLoop(); }
    uint32_t SamplingCycles() const { return m_thread.Cycles(); }
    bool StepBusy() const { return m_stepBusy.load(); }
    bool FileFlag() const override { return m_fileFlag; }
    const TextCommandFlags& TextFlags() const { return m_textFlags; }
    KobElementMasks SavedMasks() const;
    const KobCalData& CalibrationRecord() const { return m_cal; }
    const CCoverageChart& Chart() const { return m_chart; }
    const CCalibrationStep& Step() const { return m_step; }
    Orientation CurrentOrientation() const;

protected:
    bool OnInitDialog() override;
    // Only Close ends the window: Esc and the close box do nothing.
    void OnCancel() override {}
    void OnClose() override {}
    // A request to end the program: what Close does, once no exchange with the instrument runs.
    void OnTerminate() override { OnBnClickedClose(); }
    void OnPaint(int id, CCanvas& canvas) override;

private:
    // ICalibrationHost
    bool LockStep() override;
    void UnlockStep() override;
    bool Ask(const std::u16string& text, uint32_t captionId, AskDefault preferred) override;
    void Tell(const std::u16string& text, uint32_t captionId, StepIcon icon) override;
    void SetGridSize(uint8_t columns, uint8_t rows) override;
    void CheckColumnEntry(uint16_t column) override;
    void UpdateCell(uint16_t column, uint16_t row, uint8_t score) override;
    void ResetCoverage() override;
    void CoverageCells(int32_t cells[96]) override;
    uint32_t DisplayedRows() const override;
    void SetStepBusy(bool busy) override;
    void StopSampling() override;
    StoreOutcome StoreFieldCalibration(const float (&matrix)[9], const float (&offset)[3]) override;
    void AppendResultItem(int32_t type, const std::u16string& text) override;
    void RestoreOutputAndWake() override;
    void SaveResultFiles(bool accepted, double priorError, double newError,
                         const std::u16string& calibrationText) override;
    void ReturnToIdle() override;
    CertificateData CertificateOfRun(bool stored, const std::u16string& calibrationText) const;
    // The instrument and the run as every certificate of this window names them.
    void FillCertificateRun(CertificateData& d) const;

    // ISamplingHost
    void OnSamplingStarted() override;
    void OnSample(const KobDataElements& sample) override;
    void OnBadSample() override;
    void OnNoSample() override;
    bool AllCovered() override;
    void OnAllCovered() override;
    void OnSamplingException() override;
    void OnDeviceLost() override;

    // On the window's thread once the sampling thread found the device gone.
    void OnConnectionLost();

    // The instrument as it was found: after a failed store its previous calibration back in
    // force (and stored where the store may have run), read back to confirm.
    StoreOutcome UndoFailedStore(const KobCalData& previous, const StoreResult& failed);
    // At Close: the module's own output selection (when a run was still sampling), command mode,
    // and the si/sf settings the preparation changed. Nothing when the device is gone.
    void LeaveInstrumentAsFound(bool frameModeSelection);
    // Reads the module's own output selection at Start, keeping the first one found when the
    // module still reports the calibration's (a run before lost its device).
    void CaptureModuleSelection();
    // The field calibration in force for this run and its fit variant, for the stream's sidecar.
    StreamSidecar SidecarOfThisRun() const;
    // Phases of a run as the instruction text names them.
    static constexpr int kPhaseIdle = 0;
    static constexpr int kPhaseCalibration = 1;
    static constexpr int kPhaseVerification = 2;

    // Runs work (an exchange with the instrument) beside the window's thread, which keeps
    // painting with a short status in the instruction text and takes no input meanwhile.
    void RunExchange(const std::function<void()>& work);
    // The Stop question, when one is due; false when the operator keeps the run going.
    bool ConfirmStop();
    void FactoryDefaultSequence();
    // An exchange of the idle window (Factory Default, a restore): every button disabled while it
    // runs, an exception shown as thrown in `handler`, the window idle again afterwards.
    void RunIdleExchange(const std::function<void()>& work, std::u16string_view handler);
    void CloseSequence();
    // The instruction text for the window's state: busy, silent instrument, phase, or idle.
    std::u16string InstructionText() const;
    void RefreshInstructions();
    void NotePhase(uint8_t engineState);
    void ShowIdlePhase();
    // A data response arrived: the instrument answers again.
    void NoteAnswer();

    // The restore's exchange, and the new generation of files a restore writes.
    RestoreOutcome RestoreSequence(const RestoreSource& source, bool ask);
    void SaveRestoreFiles(const RestoreSource& source, const KobCalData& before,
                          const std::u16string& restoreText);
    // Wakes the instrument with "===" and a break and returns the banner up to the prompt, upper
    // case (empty when none came); the model it names is kept for the certificate.
    std::u16string WakeForBanner();

    bool OpenPort();
    void ForgetLostPort();
    void StopSequence();
    void StartSequence();
    void EndThisCycleAction();
    void WaitForSamplingToEnd();
    bool PromptCheck();
    void Sa1Handshake();
    void Wake();
    void SetReadouts(const std::u16string& heading, const std::u16string& pitch,
                     const std::u16string& roll);
    void Box(const std::u16string& text, uint32_t captionId, int icon);

    StreamDebugReader m_streamDebug;
    IPort* m_port = nullptr;
    std::unique_ptr<CKobLink> m_link;
    bool m_connected = false;
    bool m_haveModuleSelection = false; // the module's own selection was read in this window
    CSamplingThread m_thread;
    std::atomic<bool> m_haveThread{false};
    std::atomic<int> m_calState{kCalStateNone};
    std::atomic<int> m_stepMode{kStepSample};
    std::atomic<bool> m_stepBusy{false};
    // Window's thread only: an exchange runs, Close has begun, a loss waits for the exchange.
    bool m_exchanging = false;
    bool m_closing = false;
    bool m_lostWhileExchanging = false;
    std::atomic<int> m_phase{kPhaseIdle};
    std::atomic<uint32_t> m_silentCycles{0};
    CCriticalSection m_calLock;
    const std::string m_outputFolder; // always empty: the files go to the current directory
    bool m_fileFlag = true;
    CalFilesResult m_calFiles;  // guarded by m_mutex
    mutable std::mutex m_mutex; // results list and current orientation
    std::vector<ResultItem> m_results;
    Orientation m_current;
    CCoverageChart m_chart;
    KobCalData m_cal;
    TextCommandFlags m_textFlags;
    CCalibrationStep m_step;
    // For the certificate: who the instrument is, the coverage of the last collection that ended,
    // and what became of the last store.
    CertificateContext m_certContext;
    KobIdentity m_identity;
    std::u16string m_model;
    int32_t m_collected[chart::kColumns][chart::kRows] = {};
    bool m_storeAttempted = false;
    std::u16string m_storeFailure;
    // Calls posted to the window's thread check it, so none runs on a destroyed window.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace azimbra
