// Termination signals: the handler only writes the signal's number into a pipe; a notifier on the
// GUI thread reads it and a short timer ends the windows one by one, each when it can.
#include "gui/Termination.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>

#include "gui/Busy.h"
#include "gui/Dialog.h"

#if !defined(_WIN32)
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace azimbra {
namespace {

// How often the windows are asked again while one of them cannot end yet.
constexpr int kRetryMs = 50;

std::atomic<int> g_signal{0};
QTimer* g_timer = nullptr;
bool g_inStep = false;

// Answers a message box or closes a toolkit dialog as its escape would; false when the window is
// none of those.
bool Dismiss(QWidget* window) {
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->reject();
        return true;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
        return true;
    }
    return false;
}

// One step towards the end. It goes on being taken for as long as the program runs: a dialog
// opened after the request (the main window of a program that is still starting) ends too.
void Step() {
    // A box may be what an exchange or a closing dialog waits for, so boxes are answered first,
    // busy or not, also while a dialog is still ending.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !IsDialogWindow(modal) && Dismiss(modal))
        return;
    // A dialog ending runs event loops of its own, in which the timer fires again; and an
    // exchange finishes before its dialog is asked.
    if (g_inStep || IsGuiBusy())
        return;
    g_inStep = true;
    if (CDialog* dialog = NewestOpenDialog())
        dialog->OnTerminate();
    g_inStep = false;
}

#if !defined(_WIN32)
int g_pipe[2] = {-1, -1};
// The signal that arrived, before the GUI thread has read it from the pipe: the thread may be busy
// with work that runs no event loop (writing the results), and the request still counts.
volatile sig_atomic_t g_seen = 0;

extern "C" void OnTerminationSignal(int signal) {
    // Async-signal-safe only. The first signal asks; the next one ends the process the default
    // way, for a program that does not end when asked.
    if (g_seen) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_seen = signal;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
#endif

} // namespace

void WatchTerminationSignals() {
#if !defined(_WIN32)
    static bool installed = false;
    if (installed)
        return;
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            RequestTermination(byte);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    installed = true;
#endif
}

void RequestTermination(int signal) {
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, signal))
        return;
    if (!g_timer) {
        g_timer = new QTimer(QCoreApplication::instance());
        QObject::connect(g_timer, &QTimer::timeout, [] { Step(); });
    }
    g_timer->start(kRetryMs);
    Step();
}

int TerminationSignal() {
    const int carried = g_signal.load();
#if !defined(_WIN32)
    if (carried == 0)
        return static_cast<int>(g_seen);
#endif
    return carried;
}

void ClearTerminationRequest() {
    if (g_timer)
        g_timer->stop();
    g_signal.store(0);
#if !defined(_WIN32)
    g_seen = 0;
    // A request still in the pipe is forgotten with it.
    unsigned char byte = 0;
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], &byte, 1) == 1) {
    }
#endif
}

} // namespace azimbra
