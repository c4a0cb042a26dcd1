// The main window's handlers, the automatic run for the host program, the results dispatch to
// the measurement file or the text log, and the About box.
#include "app/MainDlg.h"

#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/InterruptedWrites.h"
#include "app/Language.h"
#include "app/MainTemplates.h"
#include "gui/MessageBox.h"
#include "platform/Folders.h"
#include "output/MeasurementFile.h"
#include "output/ResultsLog.h"
#include "serial/SerialPort.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "text/Text.h"

namespace azimbra {

namespace md = main_dlg;

namespace {

// Where the result texts of a run go, as the certificate names it: the host's measurement file in
// automatic mode, otherwise the log (which may itself be a measurement file).
CertificateContext CertificateContextOf(const std::string& path, bool written, bool automatic) {
    // When nothing is written, the default context is returned and names no record file.
    CertificateContext context;
    if (!written)
        return context;
    context.recordFile = path;
    // A lower-cased copy lets ".XML" count as well; automatic mode counts as a measurement file
    // whatever the extension, so "run.txt" with automatic true gives true.
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    context.measurementFile =
        automatic || (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".xml") == 0);
    return context;
}

// A printf-style format with one integer, into a 64-byte buffer that snprintf truncates at; for
// example, "COM%d" with 3 gives "COM3".
std::u16string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return NarrowToUtf16(text);
}

// Maps a refused record to the string id of its reason; the outcomes that are not a refusal fall
// through to the not-a-measurement-file text.
uint32_t RecordFailureReason(QaQcOutcome outcome) {
    switch (outcome) {
    case QaQcOutcome::NoProject:
        return ids::kRecordNoProject;
    case QaQcOutcome::NoSiteDischarge:
        return ids::kRecordNoSiteDischarge;
    case QaQcOutcome::UnsafeToRewrite:
        return ids::kRecordUnsafe;
    case QaQcOutcome::ChangedByAnother:
        return ids::kRecordChanged;
    case QaQcOutcome::Locked:
        return ids::kRecordLocked;
    case QaQcOutcome::SaveFailed:
        return ids::kRecordSaveFailed;
    case QaQcOutcome::NotMeasurementFile:
    case QaQcOutcome::ForeignXml:
    case QaQcOutcome::Written:
        break;
    }
    return ids::kRecordNotMeasurementFile;
}

// Only the two refusals have a reason of their own; every other outcome maps to the write-failed
// text.
uint32_t CalFileReason(CalFileOutcome outcome) {
    switch (outcome) {
    case CalFileOutcome::RefusedNonFinite:
        return ids::kCalFileNonFinite;
    case CalFileOutcome::WithheldWithPair:
        return ids::kCalFileWithheld;
    default:
        return ids::kCalFileWriteFailed;
    }
}

// Tells the operator when the run's .CAL file and results text were not written (the older pair
// stays); nothing when they were, or when result files are switched off.
void ReportCalFiles(const CDialog* owner, const CalFilesResult& files) {
    const auto fine = [](CalFileOutcome o) {
        return o == CalFileOutcome::Skipped || o == CalFileOutcome::Written;
    };
    // No box when both are Skipped or Written; one failure is enough for a box that names both
    // paths and both reasons.
    if (fine(files.calFile) && fine(files.resultsText))
        return;
    const std::u16string text =
        FillInAll(LoadLocalizedString(ids::kCalFilesNotWritten),
                  {NarrowToUtf16(files.calPath), LoadLocalizedString(CalFileReason(files.calFile)),
                   NarrowToUtf16(files.resultsTextPath),
                   LoadLocalizedString(CalFileReason(files.resultsText))});
    ShowMessageBox(owner, text, LoadLocalizedString(ids::kWarning), MsgIcon::Warning,
                   MsgButtons::Ok);
}

// Selects the whole path and moves the caret to its end, so the end of a long path is visible.
void ShowPathEnd(void* nativeWindow) {
    auto* widget = static_cast<QWidget*>(nativeWindow);
    if (!widget)
        return;
    // This covers every line edit in the window, not only the log path field: end(false) moves the
    // caret without selecting, then selectAll selects the whole text.
    for (QLineEdit* edit : widget->findChildren<QLineEdit*>()) {
        edit->end(false);
        edit->selectAll();
    }
}

} // namespace

// A path that does not exist, or whose status cannot be read, counts as writable, so a new log can
// be created; only a file without the owner-write bit counts as read-only.
bool LogFileIsReadOnly(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return false;
    return (status.permissions() & std::filesystem::perms::owner_write) ==
           std::filesystem::perms::none;
}

// ---------------------------------------------------------------------------------------------

CAboutDlg::CAboutDlg() : CDialog(AboutBoxTemplate()) {}

// Centres the frame, title bar included, on the available geometry of the screen the window is on.
bool CAboutDlg::OnInitDialog() {
    if (auto* widget = static_cast<QWidget*>(NativeWindow())) {
        if (QScreen* screen = widget->screen()) {
            QRect frame = widget->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            widget->move(frame.topLeft());
        }
    }
    return true;
}

// Command ids 1 through 7 end the box, with the id as its result; any other command is ignored.
void CAboutDlg::OnCommand(int id, int) {
    if (id >= 1 && id <= 7)
        EndDialog(id);
}

// Only the icon control is painted. The background comes from the window palette when a native
// widget exists, otherwise from the fixed grey.
void CAboutDlg::OnPaint(int id, CCanvas& canvas) {
    if (id != about_box::kIcon)
        return;
    Rgb background{0xF0, 0xF0, 0xF0};
    if (auto* widget = static_cast<QWidget*>(NativeWindow())) {
        const QColor c = widget->palette().color(QPalette::Window);
        background = Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                         static_cast<uint8_t>(c.blue())};
    }
    // The icon is a square of the canvas's shorter side at the top-left corner; for example, a 48
    // by 32 canvas gives a 32-pixel icon.
    const int size = std::min(canvas.Width(), canvas.Height());
    canvas.FillRect(0, 0, canvas.Width(), canvas.Height(), background);
    DrawAppIcon(canvas, 0, 0, size, background);
}

// ---------------------------------------------------------------------------------------------

CMainDlg::CMainDlg()
    : CDialog(MainDialogTemplate()), m_ownPort(std::make_unique<CSerialPort>()), m_port(*m_ownPort),
      m_logPath(DefaultResultsPath()) {}

// With a borrowed port, m_ownPort stays null, so Initialize and Shutdown are never called on it
// here.
CMainDlg::CMainDlg(IPort& port)
    : CDialog(MainDialogTemplate()), m_port(port), m_logPath(DefaultResultsPath()) {}

CMainDlg::~CMainDlg() = default;

// Has to come before OnInitDialog, which keeps these values in place of the saved settings and
// then starts the automatic run.
void CMainDlg::SetAutomaticMode(int32_t port, int32_t baud, const std::string& resultsPath) {
    m_portNumber = port;
    m_baudRate = baud;
    m_logPath = resultsPath;
    m_automatic = true;
}

void CMainDlg::CentreOnScreen() {
    auto* widget = static_cast<QWidget*>(NativeWindow());
    if (!widget)
        return;
    if (QScreen* screen = widget->screen()) {
        QRect frame = widget->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        widget->move(frame.topLeft());
    }
}

bool CMainDlg::OnInitDialog() {
    ApplyLanguage(m_languageCode);
    CentreOnScreen();
    InstallAppIcon();
    // Soft break is the default in every run.
    CheckRadioButton(md::kSoft, md::kHard, md::kSoft);
    // A write into a measurement file that a kill or a power cut interrupted is finished or undone
    // before anything else, and the operator hears of it, in either mode.
    m_settledAtStart = RecoverInterruptedWrites();
    ReportInterruptedWrites(this, m_settledAtStart);
    // Interactive runs take the remembered settings; automatic runs keep what SetAutomaticMode
    // set.
    if (!m_automatic) {
        m_portNumber = m_settings.port;
        m_baudRate = m_settings.baud;
        m_logPath = m_settings.logPath;
    }
    SerialSettings record{};
    record.portNumber = m_portNumber;
    record.baudRate = m_baudRate;
    record.parity = 0;
    record.dataBits = 8;
    record.stopBits = 0;
    record.flowControl = 0;
    record.overlapped = 0;
    // Only an owned port is initialized before its settings are set.
    if (m_ownPort)
        m_ownPort->Initialize();
    m_port.SetSettings(kSerialSettingsSize, &record, 0);
    if (!m_automatic) {
        UpdateControls();
        return true;
    }
    // The whole automatic run happens inside OnInitDialog and ends the dialog there with code 0.
    RunAutomatic();
    return true;
}

void CMainDlg::RunAutomatic() {
    // Cleared first, so a run that stops early reports nothing left over from a previous run.
    m_lastRun = RunRecord{};
    try {
        PortBuffer<SerialSettings> own;
        uint32_t size = 0;
        // Reads back the settings that OnInitDialog stored and opens the port with them.
        m_port.GetSettings(&size, own.Out());
        if (m_port.Open(kSerialSettingsSize, own.get(), 0) != kS_OK) {
            ShowMessageBox(this, FillIn(LoadLocalizedString(ids::kCannotOpenPort), m_portNumber),
                           LoadLocalizedString(ids::kCommunicationsError), MsgIcon::Error,
                           MsgButtons::Ok);
            // Closed even after a failed open, before the common ending below.
            m_port.Close();
        } else if (CheckLogFile()) {
            // No detection and no wake-up: the host program has already talked to the instrument.
            const CompassPageOutcome outcome = RunCompassPage(
                m_port, m_driver, CertificateContextOf(m_logPath, m_writeResults, true));
            // The run record mirrors the window's outcome so callers can read it after the dialog
            // ends.
            m_lastRun.calibrationRan = true;
            m_lastRun.stored = outcome.stored;
            m_lastRun.results = outcome.results;
            m_lastRun.calFiles = outcome.calFiles;
            m_lastRun.concluded = outcome.concluded;
            m_lastRun.evaluation = outcome.evaluation;
            m_port.Close();
            // Reported only after the port has been closed.
            ReportCalFiles(this, m_lastRun.calFiles);
            // Results go out only when the log is writable or the operator accepted not writing;
            // an empty result list writes nothing.
            if (m_writeResults && !outcome.results.empty())
                m_lastRun.resultsWritten = DispatchResults(outcome.results);
        } else {
            m_port.Close();
        }
    } catch (...) {
        ShowMessageBox(nullptr,
                       FillIn(LoadLocalizedString(ids::kExceptionIn), u"CMainDlg::OnInitDialog"),
                       LoadLocalizedString(ids::kError), MsgIcon::Warning, MsgButtons::Ok);
    }
    // Reached on every way out, the exception's included: the owned port is shut down, the
    // settings are saved and the dialog ends with 0, which is kExitAutomatic.
    ShutdownPort();
    m_settings.Save();
    EndDialog(0);
}

void CMainDlg::ShutdownPort() {
    if (m_ownPort)
        m_ownPort->Shutdown();
}

void CMainDlg::UpdateControls() {
    PortBuffer<SerialSettings> record;
    uint32_t size = 0;
    // The port and baud labels change only when the read succeeds and fills the buffer; the path
    // label is set in any case.
    if (m_port.GetSettings(&size, record.Out()) == kS_OK && record) {
        SetItemText(md::kPort, Format("COM%d", record.get()->portNumber));
        SetItemText(md::kBaud, Format("%d", record.get()->baudRate));
    }
    SetItemText(md::kLogPath, NarrowToUtf16(m_logPath));
    ShowPathEnd(NativeWindow());
}

bool CMainDlg::CheckLogFile() {
    // Set back to true on every check, so a No from an earlier run does not carry over.
    m_writeResults = true;
    if (!LogFileIsReadOnly(m_logPath))
        return true;
    const std::u16string text =
        FillIn(LoadLocalizedString(ids::kLogFileReadOnly), NarrowToUtf16(m_logPath));
    // No abandons the run (in automatic mode the port is closed without calibrating); Yes goes on
    // with writing switched off, so the calibration runs but its results are not dispatched.
    if (ShowMessageBox(nullptr, text, LoadLocalizedString(ids::kError), MsgIcon::None,
                       MsgButtons::YesNo) != kAnswerYes)
        return false;
    m_writeResults = false;
    return true;
}

bool CMainDlg::DispatchResults(const std::vector<ResultItem>& results) {
    // An XML file never gets a text block appended: its program could no longer read it. Results
    // the chosen file cannot take go to the rescue file, and the operator hears where.
    const std::string rescue = RescueFilePath();
    // The default log and the rescue file live in the documents folder, which an account may
    // not have yet.
    EnsureDocumentsFolder();
    // The third argument is true only in interactive runs; the rescue path receives the results
    // that the chosen file refuses.
    m_lastRun.delivery = DeliverResults(m_logPath, results, !m_automatic, rescue);
    const ResultsDelivery& delivery = m_lastRun.delivery;
    ReportInterruptedWrites(this, delivery.record.recovered);
    // Success only when the results reached the chosen path itself; landing in the rescue file
    // still counts as failure.
    if (!delivery.writtenTo.empty() && delivery.writtenTo == m_logPath)
        return true;
    // Automatic runs and refused records get the record message with its reason; every other
    // failure is a plain cannot-open error, plus a warning naming the rescue file when results
    // went there.
    const bool measurementFile = m_automatic || delivery.RecordRefused();
    if (!measurementFile) {
        ShowMessageBox(this,
                       FillIn(LoadLocalizedString(ids::kCannotOpenFile), NarrowToUtf16(m_logPath)),
                       LoadLocalizedString(ids::kError), MsgIcon::Error, MsgButtons::Ok);
        if (delivery.rescued)
            ShowMessageBox(this,
                           FillInAll(LoadLocalizedString(ids::kResultsAppendedInstead),
                                     {NarrowToUtf16(delivery.writtenTo)}),
                           LoadLocalizedString(ids::kWarning), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // rescued decides whether the message names where the results went, or the rescue path they
    // could not reach either.
    const std::u16string reason = LoadLocalizedString(RecordFailureReason(delivery.record.outcome));
    const std::u16string text =
        delivery.rescued
            ? FillInAll(LoadLocalizedString(ids::kRecordNotWrittenAppended),
                        {NarrowToUtf16(m_logPath), reason, NarrowToUtf16(delivery.writtenTo)})
            : FillInAll(LoadLocalizedString(ids::kRecordNotWrittenNowhere),
                        {NarrowToUtf16(m_logPath), reason, NarrowToUtf16(rescue)});
    ShowMessageBox(this, text, LoadLocalizedString(ids::kError), MsgIcon::Error, MsgButtons::Ok);
    return false;
}

void CMainDlg::OnCalibrate() {
    // Set for the whole calibration and cleared by Done's destructor on every way out, so
    // OnTerminate cannot cancel in the middle of a run.
    m_calibrating = true;
    const struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_calibrating};
    try {
        if (!CheckLogFile())
            return;
        m_lastRun = RunRecord{};
        CCompassHandler handler(m_port, this, 0);
        handler.SetPageDriver(m_driver);
        handler.SetCertificateContext(CertificateContextOf(m_logPath, m_writeResults, false));
        // The current label is captured so it can be restored once detection stops showing its
        // busy text.
        const std::u16string calibrateLabel = GetItemText(md::kCalibrate);
        handler.SetDetectionStatus([this, calibrateLabel](bool detecting) {
            SetItemText(md::kCalibrate,
                        detecting ? LoadLocalizedString(ids::kDetecting) : calibrateLabel);
        });
        std::vector<ResultItem> results;
        // A soft wake-up when the Soft radio button is checked; the handler appends the window's
        // results to results.
        handler.Calibrate(IsChecked(md::kSoft), results);
        m_port.Close();
        m_lastRun.calibrationRan = handler.PageRan();
        m_lastRun.stored = handler.Stored();
        m_lastRun.results = results;
        m_lastRun.calFiles = handler.CalFiles();
        m_lastRun.concluded = handler.ConcludedEvaluation(m_lastRun.evaluation);
        ReportCalFiles(this, m_lastRun.calFiles);
        // Unlike the automatic run, an empty log path here also skips writing.
        if (!m_logPath.empty() && !results.empty() && m_writeResults)
            m_lastRun.resultsWritten = DispatchResults(results);
    } catch (...) {
        ShowMessageBox(nullptr,
                       FillIn(LoadLocalizedString(ids::kExceptionIn), u"CMainDlg::OnCalibrate"),
                       LoadLocalizedString(ids::kError), MsgIcon::Warning, MsgButtons::Ok);
    }
}

void CMainDlg::OnCommPort() {
    // The port's settings are read back into m_settings but not saved here; Close or Browse saves
    // them, and Cancel drops them.
    m_port.ShowSettingsDialog(1);
    PortBuffer<SerialSettings> record;
    uint32_t size = 0;
    if (m_port.GetSettings(&size, record.Out()) == kS_OK && record) {
        m_settings.port = record.get()->portNumber;
        m_settings.baud = record.get()->baudRate;
    }
    UpdateControls();
}

void CMainDlg::OnBrowse() {
    SaveFileRequest request;
    request.title = LoadLocalizedString(ids::kSaveResultsAs);
    request.filterName = LoadLocalizedString(ids::kTextFilesFilter);
    request.filterPattern = u"*.txt";
    request.overwritePrompt = true;
    const std::optional<std::u16string> chosen = ShowSaveFileDialog(this, request);
    if (!chosen)
        return;
    SetItemText(md::kLogPath, *chosen);
    ShowPathEnd(NativeWindow());
    // Converted to the narrow code page and saved at once, unlike the port choice.
    m_logPath = Utf16ToNarrow(*chosen);
    m_settings.logPath = m_logPath;
    m_settings.Save();
}

void CMainDlg::OnAbout() {
    CAboutDlg about;
    about.DoModal();
}

// Esc and the close box shut down the port without saving the settings, and end with kIdCancel.
void CMainDlg::OnCancel() {
    ShutdownPort();
    EndDialog(kIdCancel);
}

// A terminate request that arrives during a calibration is ignored; otherwise it acts as Cancel.
void CMainDlg::OnTerminate() {
    if (!m_calibrating)
        OnCancel();
}

void CMainDlg::OnCommand(int id, int notification) {
    switch (id) {
    // Close, Cancel and About act on any notification; the other buttons act only on a click.
    case md::kClose:
        ShutdownPort();
        m_settings.Save();
        EndDialog(kIdOk);
        return;
    case kIdCancel:
        OnCancel();
        return;
    case md::kAbout:
        OnAbout();
        return;
    default:
        break;
    }
    if (notification != kNotifyClicked)
        return;
    if (id == md::kCalibrate)
        OnCalibrate();
    else if (id == md::kCommPortButton)
        OnCommPort();
    else if (id == md::kBrowse)
        OnBrowse();
}

} // namespace azimbra
