// The program's entry point: command line, then the main window run modally; its end code is the
// process's exit code (1 Close, 2 cancel, 0 an automatic run, 128 + the signal that asked the
// program to end).
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/AppIcon.h"
#include "app/CommandLine.h"
#include "app/MainDlg.h"
#include "app/MainTemplates.h"
#include "app/SerialConfigDlg.h"
#include "app/Unattended.h"
#include "gui/GuiThread.h"
#include "gui/MessageBox.h"
#include "gui/Termination.h"
#include "serial/SerialPort.h"
#include "text/Text.h"

using namespace azimbra;

int main(int argc, char** argv) {
    // Answered before anything else: no window, no settings, no port.
    switch (FindInfoRequest(argc, argv)) {
    case InfoRequest::Help:
        std::fputs(UsageText(), stdout);
        return 0;
    case InfoRequest::Version:
        std::printf("azimbra %s\n", AZIMBRA_VERSION);
        return 0;
    case InfoRequest::None:
        break;
    }
    const UnattendedOptions unattended = ParseUnattendedOptions(argc, argv);
#if !defined(_WIN32)
    // A rig without a display still runs the whole flow, on the offscreen platform.
    if (unattended.enabled && !HasDisplay())
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    const CommandLineValues line = ParseCommandLine(argc, argv);
    if (!InitGui()) {
        std::fprintf(stderr, "azimbra: cannot start the user interface (no display?)\n");
        return 1;
    }
    // A host program or a terminal may ask the program to end in the middle of a run: it ends as
    // Close would, leaving the instrument as it was found.
    WatchTerminationSignals();
    InstallAppIcon();
    SetSerialSettingsDialogRunner(RunSerialConfigDialog);

    CMainDlg dialog;
    dialog.SetLanguageCode(line.languageCode);
    // A lone results path (no port and baud) is dropped: interactive runs use the settings.
    const bool automatic = IsAutomaticMode(line.port, line.baud);
    if (automatic)
        dialog.SetAutomaticMode(line.port, line.baud, line.resultsPath);

    std::optional<CUiScript> script;
    QObject guard; // drops the unattended press if the dialog never reaches its loop
    if (unattended.enabled) {
        script.emplace();
        script->AnswerWith([](const MessageBoxRecord& box) {
            const int answer = UnattendedAnswer(box);
            std::printf("message [%s]: %s -> %s\n", Utf16ToUtf8(box.caption).c_str(),
                        Utf16ToUtf8(box.text).c_str(),
                        answer == kAnswerNo       ? "No"
                        : answer == kAnswerCancel ? "Cancel"
                                                  : "OK");
            std::fflush(stdout);
            return answer;
        });
        dialog.SetCompassPageDriver(UnattendedPageDriver(unattended));
        if (!automatic) {
            CMainDlg* target = &dialog;
            QTimer::singleShot(0, &guard, [target] {
                if (target->IsEnded())
                    return;
                target->ClickItem(main_dlg::kCalibrate);
                target->ClickItem(main_dlg::kClose);
            });
        }
    }

    int code = dialog.DoModal();
    if (unattended.enabled) {
        PrintUnattendedSummary(dialog, unattended);
        code = UnattendedExitCode(dialog);
    }
    if (const int signal = TerminationSignal()) {
        // As a shell reports a program that a signal ended; the windows did end properly.
        std::printf("azimbra: ended on request (signal %d)\n", signal);
        // A store under way is finished rather than broken off (a module left with half a
        // calibration would be worse than either), and its results are written: said here,
        // because the instrument then holds the new calibration, not the one it was found with.
        const CMainDlg::RunRecord& run = dialog.LastRun();
        if (run.stored) {
            std::printf("azimbra: the calibration stored in this run stays in the instrument\n");
            if (!run.delivery.writtenTo.empty())
                std::printf("azimbra: its results are in %s\n", run.delivery.writtenTo.c_str());
        }
        code = 128 + signal;
    }
    std::fflush(stdout);
    return code;
}
