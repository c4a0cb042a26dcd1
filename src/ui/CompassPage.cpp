// CCompassPage: handlers of the calibration window, its command-mode sequences (wake, prompt
// check, SA1 handshake) and what the sampling thread and the calibration step reach it for.
#include "ui/CompassPage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>

#include "calibration/SampleInput.h"
#include "gui/Busy.h"
#include "gui/GuiThread.h"
#include "gui/MessageBox.h"
#include "output/CalFiles.h"
#include "platform/Clock.h"
#include "platform/HostSettings.h"
#include "serial/SerialPort.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"
#include "ui/Templates.h"

namespace azimbra {
namespace {

namespace cp = compass_page;

constexpr uint32_t kIdPortNotAvailable = 35028;
constexpr uint32_t kIdCommunicationsError = 35029;
constexpr uint32_t kIdError = 35032;
constexpr uint32_t kIdWarning = 35004;
constexpr uint32_t kIdInstructionsBars = 35074;
constexpr uint32_t kIdStartCalibration = 35075;
constexpr uint32_t kIdStopCalibration = 35080;
constexpr uint32_t kIdSetFailed = 35082;
constexpr uint32_t kIdGetFailed = 35083;
constexpr uint32_t kIdStopUncalibrated = 35094;
constexpr uint32_t kIdNotConnected = 35095;
constexpr uint32_t kIdInstructionsSquares = 35099;
constexpr uint32_t kIdBad = 35113;
constexpr uint32_t kIdResetDone = 35119;
constexpr uint32_t kIdResetFailed = 35120;
constexpr uint32_t kIdPreviousKept = 37003;
constexpr uint32_t kIdUnconfirmed = 37004;
constexpr uint32_t kNoCaption = 0;

// Cycles in a row without a decoded sample before the window says the instrument is silent.
constexpr uint32_t kSilentCycles = 3;
// The readouts while it is silent: the same in every language.
constexpr char16_t kNoReadout[] = u"---";

// "Exception thrown in <handler>()!!!" in the display language.
std::u16string ExceptionText(std::u16string_view handler) {
    return FillIn(LoadLocalizedString(ids::kExceptionIn), handler);
}

std::u16string Caption(uint32_t id) {
    return id == kNoCaption ? std::u16string() : LoadLocalizedString(id);
}

// "%d°" of the integer part, truncated toward zero.
std::u16string Degrees(float value) {
    return NarrowToUtf16(std::to_string(static_cast<int>(value))) + u"\u00B0";
}

std::tm LocalNow() {
    // localtime's buffer is shared; the step may run on two threads.
    static std::mutex timeLock;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    std::lock_guard<std::mutex> guard(timeLock);
    if (const std::tm* t = std::localtime(&now))
        local = *t;
    return local;
}

std::u16string TimeStamp() {
    const std::tm local = LocalNow();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d %02d:%02d:%02d\r\n",
                  local.tm_year + 1900 - 2000, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return NarrowToUtf16(buffer);
}

} // namespace

CCompassPage::CCompassPage(StreamDebugReader streamDebug)
    : CDialog(CompassPageTemplate()),
      m_streamDebug(streamDebug ? std::move(streamDebug) : StreamDebugReader(ReadHostStreamDebug)),
      m_step(*this, m_cal) {}

CCompassPage::~CCompassPage() {
    m_thread.RequestStop();
    WaitForSamplingToEnd();
    m_thread.Join();
}

void CCompassPage::SetPort(IPort* port) {
    m_port = port;
    m_link = port ? std::make_unique<CKobLink>(*port) : nullptr;
}

std::vector<ResultItem> CCompassPage::Results() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_results;
}

bool CCompassPage::ConcludedEvaluation(EvaluationResults& evaluation) const {
    if (!m_step.Concluded())
        return false;
    evaluation = m_step.Outputs().evaluation;
    return true;
}

KobElementMasks CCompassPage::SavedMasks() const {
    return m_link ? m_link->SavedMasks() : KobElementMasks{};
}

Orientation CCompassPage::CurrentOrientation() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_current;
}

bool CCompassPage::OnInitDialog() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_results.clear();
    }
    CheckRadioButton(cp::kNo, cp::kYes, cp::kNo);
    ShowItem(cp::kPitchLabel, false);
    EnableItem(cp::kEndThisCycle, false);
    ShowItem(cp::kEndThisCycle, false);
    AddMenuCommand(cp::kRestoreCommand, LoadLocalizedString(ids::kRestoreMenuItem));
    const PixelRect legend = GetItemRect(cp::kLegend);
    SetItemImage(cp::kLegend, DrawCoverageLegend(legend.Width(), legend.Height()));
    if (const std::optional<uint32_t> value = m_streamDebug())
        m_fileFlag = *value != 0;
    return true;
}

void CCompassPage::OnCommand(int id, int notification) {
    if (id == cp::kClose) {
        OnBnClickedClose();
        return;
    }
    if (notification != kNotifyClicked)
        return;
    switch (id) {
    case cp::kStart:
        OnBnClickedStartCalibration();
        break;
    case cp::kFactoryDefault:
        OnBnClickedFactoryDefault();
        break;
    case cp::kEndThisCycle:
        OnBnClickedEndThisCycle();
        break;
    case cp::kNo:
    case cp::kYes:
        OnPitchRollChoice(id);
        break;
    case cp::kRestoreCommand:
        OnRestoreCalibration();
        break;
    default:
        break;
    }
}

void CCompassPage::OnPaint(int id, CCanvas& canvas) {
    if (id == cp::kChart)
        m_chart.Draw(canvas);
}

void CCompassPage::Box(const std::u16string& text, uint32_t captionId, int icon) {
    ShowMessageBox(this, text, Caption(captionId), static_cast<MsgIcon>(icon), MsgButtons::Ok);
}

bool CCompassPage::OpenPort() {
    if (m_port && m_port->Open(0, nullptr, 0) == kS_OK) {
        m_connected = true;
        return true;
    }
    Box(LoadLocalizedString(kIdPortNotAvailable), kIdCommunicationsError,
        static_cast<int>(MsgIcon::Error));
    return false;
}

void CCompassPage::ForgetLostPort() {
    // A device that vanished outside sampling (in the middle of a store, say) leaves a dead
    // handle: only opening the port again reaches the adapter once it is back.
    if (m_connected && !m_haveThread.load() && m_port && PortDeviceLost(*m_port)) {
        m_port->Close();
        m_connected = false;
    }
}

void CCompassPage::OnBnClickedStartCalibration() {
    if (m_stepBusy.load() || m_exchanging)
        return;
    CWaitCursor wait;
    try {
        m_chart.SetGridSize(0, 0);
        // The question comes before the exchange, so the window is not busy while it is open.
        if (!ConfirmStop())
            return;
        RunExchange([this] {
            ForgetLostPort();
            if (!m_connected)
                OpenPort();
            if (m_haveThread.load() || !m_connected) {
                StopSequence();
                // Coverage of an abandoned run counts for nothing in the next one.
                ResetCoverage();
            } else {
                StartSequence();
            }
        });
    } catch (...) {
        Box(ExceptionText(u"OnBnClickedStartCalibration"), kIdError,
            static_cast<int>(MsgIcon::Warning));
    }
}

bool CCompassPage::ConfirmStop() {
    // Only a running sampling can be stopped: a Start whose port would not open asks nothing.
    return !(m_haveThread.load() && m_calState.load() == kCalStateSampling) ||
           ShowMessageBox(this, LoadLocalizedString(kIdStopUncalibrated), Caption(kIdWarning),
                          MsgIcon::Warning, MsgButtons::YesNo) == kAnswerYes;
}

void CCompassPage::RunExchange(const std::function<void()>& work) {
    if (!IsGuiThread()) {
        work();
        return;
    }
    m_exchanging = true;
    RefreshInstructions();
    std::exception_ptr error;
    try {
        RunBusy(work);
    } catch (...) {
        error = std::current_exception();
    }
    m_exchanging = false;
    RefreshInstructions();
    // A lost device reported meanwhile is handled now that nothing else uses the port.
    if (std::exchange(m_lostWhileExchanging, false))
        OnConnectionLost();
    if (error)
        std::rethrow_exception(error);
}

void CCompassPage::WaitForSamplingToEnd() {
    if (m_thread.OnThisThread())
        return;
    if (IsGuiThread()) {
        WaitWhileServing([this] { return m_thread.HasLeftLoop(); });
        return;
    }
    while (!m_thread.HasLeftLoop())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CCompassPage::StopSequence() {
    // The thread may be in the middle of an exchange (or of a step showing a box): the restore
    // request must not be mixed into its traffic.
    m_thread.RequestStop();
    m_haveThread.store(false);
    WaitForSamplingToEnd();
    m_thread.Join();
    RestoreOutputAndWake();
    ReturnToIdle();
}

std::u16string CCompassPage::WakeForBanner() {
    IPort& port = *m_port;
    port.Write(3, reinterpret_cast<const uint8_t*>("==="));
    port.SendBreak();
    PortBuffer<uint8_t> reply;
    uint32_t count = 0;
    uint8_t found = 0;
    const int32_t rc = port.WaitForString(">", 10000, &count, reply.Out(), &found);
    if (rc != kS_OK || count == 0 || !reply)
        return {};
    std::u16string banner =
        NarrowToUtf16(std::string_view(reinterpret_cast<const char*>(reply.get()), count));
    for (char16_t& c : banner)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    m_model = ModelFromBanner(banner);
    return banner;
}

void CCompassPage::StartSequence() {
    IPort& port = *m_port;
    if (const std::u16string banner = WakeForBanner(); !banner.empty()) {
        m_textFlags.marshlet = banner.find(u"MARSHLET") != std::u16string::npos;
        if (m_textFlags.marshlet || banner.find(u"FLUVANTA") != std::u16string::npos ||
            banner.find(u"ESTRAL") != std::u16string::npos) {
            SetupSensorOutput(port, m_textFlags);
            port.SendBreak();
            WaitForText(port, ">");
        }
    }
    if (!PromptCheck()) {
        Box(LoadLocalizedString(kIdNotConnected), kIdError, static_cast<int>(MsgIcon::Warning));
        return;
    }
    Sa1Handshake();
    {
        // The step reads the record under the calibration lock.
        CLockGuard guard(m_calLock);
        m_link->GetCalData(m_cal);
    }
    if (!m_cal.valid) {
        Box(LoadLocalizedString(kIdGetFailed), kIdError, static_cast<int>(MsgIcon::Warning));
        return;
    }
    // The module's part number, firmware and serial number are not asked for: the flows never
    // send the identity request, so the certificate names them "not reported".
    CaptureModuleSelection();
    if (!m_link->SetDataElements(kCalibrationMask1, kCalibrationMask2)) {
        Box(LoadLocalizedString(kIdSetFailed), kIdError, static_cast<int>(MsgIcon::Warning));
        return;
    }
    m_stepMode.store(kStepResetting);
    ResetCoverage();
    m_stepMode.store(kStepSample);

    EnableItem(cp::kEndThisCycle, true);
    for (int id : {cp::kNo, cp::kYes, cp::kClose, cp::kFactoryDefault, cp::kRestoreCommand})
        EnableItem(id, false);
    if (m_calState.load() != kCalStateStored)
        m_calState.store(kCalStateSampling);
    m_silentCycles.store(0);
    m_phase.store(kPhaseCalibration);
    m_haveThread.store(true);
    const StreamSidecar sidecar = SidecarOfThisRun();
    m_thread.Start(port, *this, m_fileFlag, m_outputFolder, &sidecar);
    SetItemText(cp::kStart, LoadLocalizedString(kIdStopCalibration));
}

bool CCompassPage::PromptCheck() {
    const int32_t rc = m_port->Write(1, reinterpret_cast<const uint8_t*>("\r"));
    SleepMs(300);
    if (rc != kS_OK)
        return false;
    PortBuffer<uint8_t> reply;
    uint32_t count = 0;
    uint8_t found = 0;
    m_port->WaitForString(">", 1000, &count, reply.Out(), &found);
    return found != 0;
}

void CCompassPage::Sa1Handshake() {
    m_port->Write(4, reinterpret_cast<const uint8_t*>("SA1\r"));
    SleepMs(300);
    WaitForText(*m_port, "SA1");
}

void CCompassPage::Wake() {
    for (int i = 0; i < 3; ++i)
        m_port->Write(1, reinterpret_cast<const uint8_t*>("="));
}

void CCompassPage::OnBnClickedEndThisCycle() {
    if (m_exchanging)
        return;
    // A cycle end may fit, store and read back: seconds of work that must not freeze the window.
    RunExchange([this] { EndThisCycleAction(); });
}

void CCompassPage::EndThisCycleAction() {
    try {
        m_stepMode.store(kStepEndCycle);
        m_step.Run(kStepEndCycle);
        m_stepMode.store(kStepSample);
    } catch (...) {
        Box(ExceptionText(u"OnBnClickedStartCalibration"), kIdError,
            static_cast<int>(MsgIcon::Warning));
    }
}

void CCompassPage::OnBnClickedFactoryDefault() {
    if (m_exchanging)
        return;
    // The field calibration in the instrument is replaced: only on a clear Yes.
    if (ShowMessageBox(this, LoadLocalizedString(ids::kConfirmFactoryDefault), Caption(kIdWarning),
                       MsgIcon::Warning, MsgButtons::YesNo, kAnswerNo) != kAnswerYes)
        return;
    RunIdleExchange([this] { FactoryDefaultSequence(); }, u"OnBnClickedFactoryDefault");
}

void CCompassPage::RunIdleExchange(const std::function<void()>& work, std::u16string_view handler) {
    CWaitCursor wait;
    for (int id : {cp::kStart, cp::kEndThisCycle, cp::kNo, cp::kYes, cp::kClose,
                   cp::kFactoryDefault, cp::kRestoreCommand})
        EnableItem(id, false);
    try {
        RunExchange(work);
    } catch (...) {
        Box(ExceptionText(handler), kIdError, static_cast<int>(MsgIcon::Warning));
    }
    EnableItem(cp::kStart, true);
    ReturnToIdle();
}

void CCompassPage::FactoryDefaultSequence() {
    ForgetLostPort();
    if (!m_connected)
        OpenPort();
    if (!m_haveThread.load() && m_connected) {
        m_port->SendBreak();
        WaitForText(*m_port, ">");
        if (PromptCheck()) {
            Sa1Handshake();
            if (m_link->FactoryDefault())
                Box(LoadLocalizedString(kIdResetDone), kNoCaption, static_cast<int>(MsgIcon::None));
            else
                Box(LoadLocalizedString(kIdResetFailed), kNoCaption,
                    static_cast<int>(MsgIcon::Warning));
            Wake();
        } else {
            Box(LoadLocalizedString(kIdNotConnected), kIdError, static_cast<int>(MsgIcon::Warning));
        }
    }
}

void CCompassPage::OnBnClickedClose() {
    if (m_exchanging)
        return;
    // The window stays up, busy, while the instrument is put back; then the dialog ends.
    m_closing = true;
    try {
        RunExchange([this] { CloseSequence(); });
    } catch (...) {
        EndDialog(kIdOk); // the window ends however the restore went
        throw;
    }
    EndDialog(kIdOk);
}

void CCompassPage::CloseSequence() {
    const bool wasSampling = m_haveThread.load();
    m_thread.RequestStop();
    m_haveThread.store(false);
    WaitForSamplingToEnd();
    m_thread.Join();
    LeaveInstrumentAsFound(wasSampling);
    if (m_port && m_connected) {
        m_port->Close();
        m_connected = false;
    }
}

void CCompassPage::CaptureModuleSelection() {
    const KobElementMasks earlier = m_link->SavedMasks();
    const bool hadEarlier = m_haveModuleSelection;
    if (!m_link->GetModuleElementSet())
        return;
    const KobElementMasks now = m_link->SavedMasks();
    // A run that lost its device could not give the module its selection back: what it reports
    // now is the calibration's, and the one found at the first Start is the module's own.
    if (hadEarlier && now.mask1 == kCalibrationMask1 && now.mask2 == kCalibrationMask2)
        m_link->SetSavedMasks(earlier);
    m_haveModuleSelection = true;
}

StreamSidecar CCompassPage::SidecarOfThisRun() const {
    StreamSidecar sidecar;
    std::copy(m_cal.fieldMag.matrix, m_cal.fieldMag.matrix + 9, sidecar.matrix);
    std::copy(m_cal.fieldMag.offset, m_cal.fieldMag.offset + 3, sidecar.offset);
    sidecar.allCells = m_chart.DisplayedRows() > 1;
    return sidecar;
}

void CCompassPage::LeaveInstrumentAsFound(bool frameModeSelection) {
    // A vanished device would only make the restore wait out every time limit.
    if (!m_port || !m_connected || PortDeviceLost(*m_port))
        return;
    // Closed in the middle of a run (by hand or by an unattended time limit): the module still
    // reports the calibration's elements until it gets its own selection back.
    if (frameModeSelection)
        RestoreOutputAndWake();
    m_port->Write(3, reinterpret_cast<const uint8_t*>("==="));
    m_port->SendBreak();
    WaitForText(*m_port, ">");
    RestoreSensorOutput(*m_port, m_textFlags);
}

void CCompassPage::OnPitchRollChoice(int radioId) {
    const bool pitchRoll = radioId == cp::kYes;
    ShowItem(cp::kEndThisCycle, pitchRoll);
    ShowItem(cp::kPitchLabel, pitchRoll);
    m_chart.SetDisplayedRows(pitchRoll ? 4 : 1);
    RefreshInstructions();
    PixelRect start = GetItemRect(cp::kStart);
    const int width = start.Width();
    if (pitchRoll) {
        start.left = GetItemRect(cp::kFactoryDefault).left;
    } else {
        const PixelRect close = GetItemRect(cp::kClose);
        start.left = close.left + close.Width() / 2 - width / 2;
    }
    start.right = start.left + width;
    SetItemRect(cp::kStart, start);
    InvalidateItem(cp::kChart);
}

std::u16string CCompassPage::InstructionText() const {
    if (m_exchanging)
        return LoadLocalizedString(ids::kTalkingToInstrument);
    const std::u16string idle = LoadLocalizedString(
        m_chart.DisplayedRows() > 1 ? kIdInstructionsSquares : kIdInstructionsBars);
    const int phase = m_phase.load();
    if (phase == kPhaseIdle)
        return idle;
    if (m_silentCycles.load() >= kSilentCycles)
        return LoadLocalizedString(ids::kInstrumentNotAnswering);
    // The phase takes the place of the first sentence; the hint on green bars stays.
    const size_t hint = idle.find(u'\n');
    return LoadLocalizedString(phase == kPhaseVerification ? ids::kCollectingVerification
                                                           : ids::kCollectingCalibration) +
           (hint == std::u16string::npos ? std::u16string() : idle.substr(hint));
}

void CCompassPage::RefreshInstructions() {
    if (!IsGuiThread()) {
        // Worked out on the window's thread, from the state as it stands when the call runs.
        std::weak_ptr<bool> alive = m_alive;
        PostToGui([this, alive] {
            if (alive.lock())
                RefreshInstructions();
        });
        return;
    }
    SetItemText(cp::kInstructions, InstructionText());
}

void CCompassPage::SetReadouts(const std::u16string& heading, const std::u16string& pitch,
                               const std::u16string& roll) {
    SetItemText(cp::kHeadingReadout, heading);
    SetItemText(cp::kPitchReadout, pitch);
    SetItemText(cp::kRollReadout, roll);
}

// ---- what the calibration step reaches the window for ----

bool CCompassPage::LockStep() {
    if (m_thread.OnThisThread()) {
        // Stop (or a step concluding on the window's thread) may hold the lock while it waits for
        // this thread to leave its loop: give the step up once sampling has been stopped.
        while (!m_calLock.TryLock()) {
            if (!m_thread.IsSampling())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else if (IsGuiThread()) {
        LockWhileServing(m_calLock);
    } else {
        m_calLock.Lock();
    }
    BeginWaitCursor();
    return true;
}

void CCompassPage::UnlockStep() {
    EndWaitCursor();
    m_calLock.Unlock();
}

bool CCompassPage::Ask(const std::u16string& text, uint32_t captionId, AskDefault preferred) {
    return ShowMessageBox(this, text, Caption(captionId), MsgIcon::Warning, MsgButtons::YesNo,
                          preferred == AskDefault::No ? kAnswerNo : kAnswerYes) == kAnswerYes;
}

void CCompassPage::Tell(const std::u16string& text, uint32_t captionId, StepIcon icon) {
    Box(text, captionId,
        static_cast<int>(icon == StepIcon::Warning ? MsgIcon::Warning : MsgIcon::None));
}

void CCompassPage::SetGridSize(uint8_t columns, uint8_t rows) {
    m_chart.SetGridSize(columns, rows);
}

void CCompassPage::CheckColumnEntry(uint16_t column) {
    m_chart.CheckColumnEntry(column);
}

void CCompassPage::UpdateCell(uint16_t column, uint16_t row, uint8_t score) {
    m_chart.UpdateCell(column, row, score);
    InvalidateItem(cp::kChart);
    // Called inside the step, under its lock, after every engine call.
    NotePhase(m_step.Outputs().state);
}

void CCompassPage::NotePhase(uint8_t engineState) {
    int phase = kPhaseIdle;
    switch (engineState) {
    case kEngStart:
    case kEngCycleBegins:
    case kEngCollecting:
    case kEngFirstFit:
    case kEngFitting:
        phase = kPhaseCalibration;
        break;
    case kEngCollectingVerification:
    case kEngFittingVerification:
        phase = kPhaseVerification;
        break;
    default:
        return; // idle, computed, done: the run's own ending decides
    }
    if (m_haveThread.load() && m_phase.exchange(phase) != phase)
        RefreshInstructions();
}

void CCompassPage::ResetCoverage() {
    // The step resets the chart when a collection ends: keep what it showed for the certificate.
    if (m_stepMode.load() != kStepResetting)
        for (int c = 0; c < chart::kColumns; ++c)
            for (int r = 0; r < chart::kRows; ++r)
                m_collected[c][r] = m_chart.Cell(c, r);
    m_chart.Reset();
    InvalidateItem(cp::kChart);
}

void CCompassPage::CoverageCells(int32_t cells[96]) {
    for (int r = 0; r < chart::kRows; ++r)
        for (int c = 0; c < chart::kColumns; ++c)
            cells[r * chart::kColumns + c] = m_chart.Cell(c, r);
}

uint32_t CCompassPage::DisplayedRows() const {
    return m_chart.DisplayedRows();
}

void CCompassPage::SetStepBusy(bool busy) {
    m_stepBusy.store(busy);
}

void CCompassPage::StopSampling() {
    m_thread.RequestStop();
    m_haveThread.store(false);
    WaitForSamplingToEnd();
}

StoreOutcome CCompassPage::StoreFieldCalibration(const float (&matrix)[9],
                                                 const float (&offset)[3]) {
    const KobCalData previous = m_cal;
    const StoreResult result = m_link->StoreFieldMagCal(m_cal, matrix, offset);
    m_storeAttempted = true;
    m_storeFailure = result.Succeeded() ? std::u16string() : result.FailureText();
    if (result.Succeeded()) {
        m_calState.store(kCalStateStored);
        return StoreOutcome::Stored;
    }
    const StoreOutcome outcome = UndoFailedStore(previous, result);
    Box(result.FailureText() + u"\n\n" +
            LoadLocalizedString(outcome == StoreOutcome::PreviousKept ? kIdPreviousKept
                                                                      : kIdUnconfirmed),
        kIdError, static_cast<int>(MsgIcon::Warning));
    return outcome;
}

StoreOutcome CCompassPage::UndoFailedStore(const KobCalData& previous, const StoreResult& failed) {
    // The write may have put the new calibration in force, and a store that was not plainly
    // refused may have been carried out: the previous calibration goes back where it may have
    // been replaced, and only a read-back that shows it counts.
    const bool storeMayHaveRun = failed.b != 0 && failed.e != kAckRefused;
    m_cal = previous; // the step that called the store holds the calibration lock
    if (PortDeviceLost(*m_port))
        return StoreOutcome::Unknown;
    KobCalData record = previous;
    const bool confirmed = m_link->RestoreFieldMagCal(record, previous.fieldMag.matrix,
                                                      previous.fieldMag.offset, storeMayHaveRun);
    return confirmed ? StoreOutcome::PreviousKept : StoreOutcome::Unknown;
}

void CCompassPage::AppendResultItem(int32_t type, const std::u16string& text) {
    ResultItem item;
    item.type = type;
    item.timeStamp = TimeStamp();
    item.text = text;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_results.push_back(std::move(item));
}

void CCompassPage::RestoreOutputAndWake() {
    if (!m_link)
        return;
    const KobElementMasks saved = m_link->SavedMasks();
    m_link->SetDataElements(saved.mask1, saved.mask2);
    Wake();
}

void CCompassPage::SaveResultFiles(bool accepted, double, double,
                                   const std::u16string& calibrationText) {
    // The listing shows the record as it now stands: with the new field calibration only when
    // it was accepted (the store puts it there).
    CalFilesResult files = SaveToCALResultFiles(m_cal, calibrationText, m_outputFolder, m_fileFlag);
    // The verification samples are not in the stream: their figures go beside it.
    if (m_fileFlag) {
        const EvaluationResults& e = m_step.Outputs().evaluation;
        AppendSidecarVerification(StreamSidecarPath(StreamFilePath(m_outputFolder)),
                                  e.verificationPercent, e.dipAngle, e.verification);
    }
    if (m_fileFlag)
        files.certificate =
            SaveCertificateFile(RenderCertificatePdf(CertificateOfRun(accepted, calibrationText)),
                                m_outputFolder, m_fileFlag, nullptr, &files.certificatePath);
    m_storeAttempted = false;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calFiles = std::move(files);
}

CalFilesResult CCompassPage::CalFiles() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calFiles;
}

void CCompassPage::FillCertificateRun(CertificateData& d) const {
    d.model = m_model;
    d.identity = m_identity;
    d.compassCode = m_certContext.compassCode;
    if (m_port) {
        PortBuffer<char16_t> name;
        if (m_port->GetPortName(name.Out()) == kS_OK && name)
            d.port = name.get();
    }
    d.dateTime = CertificateTime(LocalNow());
    d.programVersion = ProgramVersionText();
    d.recordFile = m_certContext.recordFile;
    d.measurementFile = m_certContext.measurementFile;
}

CertificateData CCompassPage::CertificateOfRun(bool stored,
                                               const std::u16string& calibrationText) const {
    CertificateData d;
    FillCertificateRun(d);
    d.pitchRoll = m_chart.DisplayedRows() > 1;
    d.displayedRows = m_chart.DisplayedRows();
    const EngineOutputs& out = m_step.Outputs();
    d.evaluation = out.evaluation;
    d.calibrationComputed = d.verified = true; // the step concludes verified calibrations only
    d.priorPoints = EngineCalibrationPoints();
    d.newPoints = EngineVerificationPoints();
    std::copy(&m_collected[0][0], &m_collected[0][0] + chart::kColumns * chart::kRows,
              &d.coverage[0][0]);
    // The verdict's notes as the step judged them: samples without tilt, and a rotation about
    // the vertical that they cannot vouch for.
    const RotationCheck rotation = CheckRotation(out.evaluation);
    d.levelOnly = rotation.levelOnly;
    d.rotationWarning = rotation.unobserved;
    d.rotationDegrees = rotation.rotation;
    d.calibrationText = calibrationText;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto item = m_results.rbegin(); item != m_results.rend(); ++item)
            if (item->type == kStepItemEvaluation) {
                d.evaluationText = item->text;
                break;
            }
    }
    if (stored) {
        d.outcome = CertificateOutcome::Stored;
    } else if (m_storeAttempted) {
        d.outcome = CertificateOutcome::StoreFailed;
        d.storeFailure = m_storeFailure;
    } else {
        float matrix[9], offset[3];
        std::copy(out.C, out.C + 9, matrix);
        std::copy(out.o, out.o + 3, offset);
        d.outcome = FieldCalibrationUsable(matrix, offset) ? CertificateOutcome::Declined
                                                           : CertificateOutcome::Unusable;
    }
    return d;
}

void CCompassPage::ReturnToIdle() {
    SetItemText(cp::kStart, LoadLocalizedString(kIdStartCalibration));
    EnableItem(cp::kEndThisCycle, false);
    for (int id : {cp::kNo, cp::kYes, cp::kClose, cp::kFactoryDefault, cp::kRestoreCommand})
        EnableItem(id, true);
    ShowIdlePhase();
}

void CCompassPage::ShowIdlePhase() {
    m_phase.store(kPhaseIdle);
    m_silentCycles.store(0);
    RefreshInstructions();
}

// ---- what the sampling thread reaches the window for ----

void CCompassPage::OnSamplingStarted() {
    if (m_calState.load() != kCalStateStored)
        m_calState.store(kCalStateSampling);
}

void CCompassPage::OnSample(const KobDataElements& sample) {
    const Orientation o =
        ConvertOrientation(InstrumentMounting(), sample.heading, sample.pitch, sample.roll);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_current = o;
    }
    SetReadouts(Degrees(o.heading), Degrees(o.pitch), Degrees(o.roll));
    m_chart.SetHeading(o.heading);
    NoteAnswer();

    EngineSample engine = EngineSampleFrom(sample, o);
    m_stepMode.store(kStepSample);
    m_step.Run(kStepSample, &engine);
}

void CCompassPage::OnBadSample() {
    const std::u16string bad = LoadLocalizedString(kIdBad);
    SetReadouts(bad, bad, bad);
    NoteAnswer();
}

void CCompassPage::OnNoSample() {
    // Readouts that kept the last values would look like an instrument lying still.
    if (m_silentCycles.fetch_add(1) + 1 == kSilentCycles) {
        SetReadouts(kNoReadout, kNoReadout, kNoReadout);
        RefreshInstructions();
    }
}

void CCompassPage::NoteAnswer() {
    if (m_silentCycles.exchange(0) >= kSilentCycles)
        RefreshInstructions();
}

bool CCompassPage::AllCovered() {
    return m_chart.AllCovered();
}

void CCompassPage::OnAllCovered() {
    EndThisCycleAction();
}

void CCompassPage::OnDeviceLost() {
    // The window's controls and the port's open state belong to the window's thread.
    std::weak_ptr<bool> alive = m_alive;
    PostToGui([this, alive] {
        if (alive.lock())
            OnConnectionLost();
    });
}

void CCompassPage::OnConnectionLost() {
    if (IsEnded() || m_closing)
        return; // Close got there first and has closed the port
    if (m_exchanging) {
        // An exchange uses the port right now; it handles the loss when it is done.
        m_lostWhileExchanging = true;
        return;
    }
    m_thread.RequestStop();
    m_haveThread.store(false);
    WaitForSamplingToEnd();
    m_thread.Join();
    if (m_port && m_connected)
        m_port->Close();
    m_connected = false;
    ReturnToIdle();
    ResetCoverage();
    Box(LoadLocalizedString(ids::kConnectionLost), kIdCommunicationsError,
        static_cast<int>(MsgIcon::Error));
}

void CCompassPage::OnSamplingException() {
    ShowMessageBox(nullptr, ExceptionText(u"StartPolling"), Caption(kIdError), MsgIcon::Warning,
                   MsgButtons::Ok);
}

} // namespace azimbra
