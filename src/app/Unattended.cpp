// The unattended policy and driver; nothing here runs unless --unattended is given.
#include "app/Unattended.h"

#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/CommandLine.h"
#include "app/InterruptedWrites.h"
#include "app/MainDlg.h"
#include "calibration/RefitCheckText.h"
#include "gui/Termination.h"
#include "link/DiagnosticStream.h"
#include "platform/Clock.h"
#include "text/Text.h"
#include "ui/CompassPage.h"
#include "ui/Templates.h"

namespace azimbra {

// Exit code of an unattended run that failed; it differs from the 2 the main window's Esc ends
// with.
constexpr int kUnattendedFailed = 3;
constexpr const char* kStreamFile = "StreamOLD.CMP";

// Size and last write time joined as "size@ticks". Any error, a missing file included, gives an
// empty string, so a file absent both times compares equal.
std::string FileFingerprint(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return {};
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return {};
    return std::to_string(size) + "@" + std::to_string(time.time_since_epoch().count());
}

UnattendedOptions ParseUnattendedOptions(int argc, char** argv) {
    UnattendedOptions options;
    // Arguments are matched exactly or by prefix. Unknown ones are ignored, and a later repeat
    // overrides an earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--unattended")
            options.enabled = true;
        else if (arg.rfind("--timeout=", 0) == 0) {
            // The text after the 10-character "--timeout=" prefix; a value not above zero keeps
            // the default timeout.
            const int32_t seconds = LeadingInteger(std::string_view(arg).substr(10));
            if (seconds > 0)
                options.timeoutSeconds = seconds;
        } else if (arg.rfind("--screenshot=", 0) == 0)
            options.screenshotPath = arg.substr(13);
        else if (arg == "--pitch-roll")
            options.pitchRoll = true;
        else if (arg.rfind("--restore=", 0) == 0)
            options.restorePath = arg.substr(10);
    }
    // Taken before the run, so the summary can tell whether this run wrote the stream file.
    options.streamBefore = FileFingerprint(kStreamFile);
    return options;
}

bool HasDisplay() {
#if defined(_WIN32)
    return true;
#else
    // Outside Windows, a display counts only when DISPLAY or WAYLAND_DISPLAY holds a non-empty
    // value.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
#endif
}

// Picks the declining answer: No to a yes/no question with or without Cancel, Cancel to OK/Cancel,
// and OK where OK is the only button. Any value not listed also falls through to OK.
int UnattendedAnswer(const MessageBoxRecord& box) {
    switch (box.buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return kAnswerNo;
    case MsgButtons::OkCancel:
        return kAnswerCancel;
    case MsgButtons::Ok:
        break;
    }
    return kAnswerOk;
}

namespace {

// The run has ended when no sampling thread was started or it has stopped, and no step is still
// busy.
bool RunHasEnded(const CCompassPage& page) {
    return (!page.HasSamplingThread() || page.SamplingStopped()) && !page.StepBusy();
}

// The screenshot is taken before Close, while the window still shows the outcome; a failed write
// is reported and the window is closed all the same.
void Finish(CCompassPage& page, const UnattendedOptions& options) {
    if (!options.screenshotPath.empty()) {
        if (page.SaveScreenshot(options.screenshotPath))
            std::printf("screenshot: %s\n",
                        std::filesystem::absolute(options.screenshotPath).string().c_str());
        else
            std::printf("screenshot: could not write %s\n", options.screenshotPath.c_str());
        std::fflush(stdout);
    }
    page.OnBnClickedClose();
}

} // namespace

CompassPageDriver UnattendedPageDriver(const UnattendedOptions& options) {
    // options is captured by value because the driver runs later, when the caller's copy may be
    // gone.
    return [options](CCompassPage& page) {
        // Asked to end before the window was driven: nothing is started.
        if (TerminationSignal() != 0)
            return;
        // The command line has chosen the file and said Yes: no question is asked.
        if (!options.restorePath.empty()) {
            page.RestoreCalibrationFromFile(options.restorePath, false);
            Finish(page, options);
            return;
        }
        // Pitched turns are what pins down a constant heading offset and the tilted error.
        if (options.pitchRoll)
            page.ClickItem(compass_page::kYes);
        page.ClickItem(compass_page::kStart);
        // A Start that began no sampling is closed at once instead of waiting for the timeout.
        if (!page.HasSamplingThread()) {
            std::printf("calibration: Start did not begin sampling\n");
            Finish(page, options);
            return;
        }
        const uint32_t started = TickMs();
        // e.g. --timeout=600 gives 600000 ms. The tick values are unsigned, so TickMs() - started
        // below still gives the elapsed time across a wrap of the counter.
        const uint32_t limitMs = static_cast<uint32_t>(options.timeoutSeconds) * 1000u;
        // Parented to the window, so it goes with it.
        auto* timer = new QTimer(static_cast<QWidget*>(page.NativeWindow()));
        CCompassPage* target = &page;
        // Polls every 200 ms. A window closed some other way only stops the timer. Otherwise
        // Finish runs once the run has ended or the limit is reached, and the timeout line is
        // printed only when the run had still not ended.
        QObject::connect(timer, &QTimer::timeout, [target, timer, started, limitMs, options] {
            if (target->IsEnded()) {
                timer->stop();
                return;
            }
            const bool timedOut = TickMs() - started >= limitMs;
            if (!RunHasEnded(*target) && !timedOut)
                return;
            // Stopped before Finish so that no later tick can run Finish a second time.
            timer->stop();
            if (timedOut && !RunHasEnded(*target))
                std::printf("calibration: no result after %d s\n", options.timeoutSeconds);
            Finish(*target, options);
        });
        timer->start(200);
    };
}

namespace {

bool CalFileFine(CalFileOutcome outcome) {
    return outcome == CalFileOutcome::Skipped || outcome == CalFileOutcome::Written;
}

// Falls back to the path as given when it cannot be made absolute.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

} // namespace

int UnattendedExitCode(const CMainDlg& dialog) {
    const CMainDlg::RunRecord& run = dialog.LastRun();
    const bool fileWanted = !dialog.LogPath().empty() && dialog.WriteResults();
    const bool filesFine =
        CalFileFine(run.calFiles.calFile) && CalFileFine(run.calFiles.resultsText);
    // e.g. a stored calibration with no log path gives 0, as long as the .CAL file and the results
    // text were each written or skipped. The certificate's outcome does not count here.
    return run.stored && (run.resultsWritten || !fileWanted) && filesFine ? 0 : kUnattendedFailed;
}

std::string UnattendedSummary(const CMainDlg& dialog, const UnattendedOptions& options) {
    // Lines come in this order: writes settled at start, writes recovered during delivery, the
    // calibration or restore outcome, the refit check, each result, where the results went, this
    // run's files and the stream file.
    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };
    const CMainDlg::RunRecord& run = dialog.LastRun();
    for (const QaQcRecovery& settled : dialog.SettledAtStart())
        line(InterruptedWriteLine(settled));
    for (const QaQcRecovery& settled : run.delivery.record.recovered)
        line(InterruptedWriteLine(settled));
    if (!run.calibrationRan)
        line("calibration: the calibration window did not run");
    else if (!options.restorePath.empty())
        line("restore from " + options.restorePath + ": " +
             (run.stored ? "stored and read back as written" : "not restored"));
    else
        line(std::string("calibration: ") + (run.stored ? "stored and verified" : "not stored"));
    if (run.concluded)
        line(RefitCheckSummary(run.evaluation.refit, TypicalError(run.evaluation.verification)));
    for (const ResultItem& item : run.results) {
        std::string stamp = Utf16ToUtf8(item.timeStamp);
        // Trailing line breaks are stripped so that the stamp stays on the result's header line.
        while (!stamp.empty() && (stamp.back() == '\n' || stamp.back() == '\r'))
            stamp.pop_back();
        line(std::string("result (") +
             (item.type == kResultCalibration ? "calibration" : "evaluation") + ") " + stamp);
        line(Utf16ToUtf8(item.text));
    }
    const ResultsDelivery& delivery = run.delivery;
    if (run.resultsWritten) {
        line("results file: " + delivery.writtenTo);
    } else if (!run.results.empty() && !dialog.LogPath().empty() && dialog.WriteResults()) {
        std::string why = QaQcOutcomeName(delivery.record.outcome);
        if (!delivery.record.detail.empty())
            why += " (" + delivery.record.detail + ")";
        line("results: not entered into " + dialog.LogPath() + ": " + why);
        if (delivery.rescued)
            line("rescue file: " + delivery.writtenTo + " (the results, instead of " +
                 dialog.LogPath() + ")");
        else
            line("results: not saved in any file");
        if (!delivery.record.backupPath.empty())
            line("kept copy of the measurement file: " + delivery.record.backupPath);
    }
    // Only what this run wrote: a file of the same name from an earlier run is not this run's.
    const std::pair<CalFileOutcome, const std::string*> files[] = {
        {run.calFiles.calFile, &run.calFiles.calPath},
        {run.calFiles.resultsText, &run.calFiles.resultsTextPath},
        {run.calFiles.certificate, &run.calFiles.certificatePath}};
    for (const auto& [outcome, path] : files) {
        if (outcome == CalFileOutcome::Written)
            line("file: " + Absolute(*path));
        else if (outcome != CalFileOutcome::Skipped)
            line("file " + Absolute(*path) + ": " + CalFileOutcomeText(outcome));
    }
    const std::string stream = FileFingerprint(kStreamFile);
    // The stream file is named only when its fingerprint changed since start-up, meaning this run
    // created or rewrote it. It is marked incomplete when the stream's trailer was not written.
    if (!stream.empty() && stream != options.streamBefore)
        line("file: " + Absolute(kStreamFile) +
             (CDiagnosticStream::Instance().TrailerWritten()
                  ? ""
                  : " (incomplete: the stream could not be written to its end)"));
    return out;
}

void PrintUnattendedSummary(const CMainDlg& dialog, const UnattendedOptions& options) {
    std::fputs(UnattendedSummary(dialog, options).c_str(), stdout);
    std::fflush(stdout);
}

} // namespace azimbra
