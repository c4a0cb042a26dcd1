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
#include "app/MainDlg.h"
#include "platform/Clock.h"
#include "text/Text.h"
#include "ui/CompassPage.h"
#include "ui/Templates.h"

namespace azimbra {

constexpr int kUnattendedFailed = 3;

UnattendedOptions ParseUnattendedOptions(int argc, char** argv) {
    UnattendedOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--unattended")
            options.enabled = true;
        else if (arg.rfind("--timeout=", 0) == 0) {
            const int32_t seconds = LeadingInteger(std::string_view(arg).substr(10));
            if (seconds > 0)
                options.timeoutSeconds = seconds;
        } else if (arg.rfind("--screenshot=", 0) == 0)
            options.screenshotPath = arg.substr(13);
    }
    return options;
}

bool HasDisplay() {
#if defined(_WIN32)
    return true;
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
#endif
}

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

bool RunHasEnded(const CCompassPage& page) {
    return (!page.HasSamplingThread() || page.SamplingStopped()) && !page.StepBusy();
}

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
    return [options](CCompassPage& page) {
        page.ClickItem(compass_page::kStart);
        if (!page.HasSamplingThread()) {
            std::printf("calibration: Start did not begin sampling\n");
            Finish(page, options);
            return;
        }
        const uint32_t started = TickMs();
        const uint32_t limitMs = static_cast<uint32_t>(options.timeoutSeconds) * 1000u;
        // Parented to the window, so it goes with it.
        auto* timer = new QTimer(static_cast<QWidget*>(page.NativeWindow()));
        CCompassPage* target = &page;
        QObject::connect(timer, &QTimer::timeout, [target, timer, started, limitMs, options] {
            if (target->IsEnded()) {
                timer->stop();
                return;
            }
            const bool timedOut = TickMs() - started >= limitMs;
            if (!RunHasEnded(*target) && !timedOut)
                return;
            timer->stop();
            if (timedOut && !RunHasEnded(*target))
                std::printf("calibration: no result after %d s\n", options.timeoutSeconds);
            Finish(*target, options);
        });
        timer->start(200);
    };
}

int UnattendedExitCode(const CMainDlg& dialog) {
    const CMainDlg::RunRecord& run = dialog.LastRun();
    const bool fileWanted = !dialog.LogPath().empty() && dialog.WriteResults();
    return run.stored && (run.resultsWritten || !fileWanted) ? 0 : kUnattendedFailed;
}

void PrintUnattendedSummary(const CMainDlg& dialog, const UnattendedOptions&) {
    const CMainDlg::RunRecord& run = dialog.LastRun();
    if (!run.calibrationRan)
        std::printf("calibration: the calibration window did not run\n");
    else
        std::printf("calibration: %s\n", run.stored ? "stored and verified" : "not stored");
    for (const ResultItem& item : run.results) {
        std::string stamp = Utf16ToUtf8(item.timeStamp);
        while (!stamp.empty() && (stamp.back() == '\n' || stamp.back() == '\r'))
            stamp.pop_back();
        std::printf("result (%s) %s\n%s\n",
                    item.type == kResultCalibration ? "calibration" : "evaluation", stamp.c_str(),
                    Utf16ToUtf8(item.text).c_str());
    }
    if (run.resultsWritten)
        std::printf("results file: %s\n", dialog.LogPath().c_str());
    for (const char* name : {"CalibrationOLD.CAL", "CalibrationResultsOLD.TXT",
                             "CalibrationOLD.pdf", "StreamOLD.CMP"}) {
        std::error_code ec;
        if (std::filesystem::exists(name, ec))
            std::printf("file: %s\n", std::filesystem::absolute(name).string().c_str());
    }
    std::fflush(stdout);
}

} // namespace azimbra
