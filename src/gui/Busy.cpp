// RunBusy: a helper thread for the work, an event filter that drops input to the windows open
// when it began, and the GUI thread's serving wait until the helper is done.
#include "gui/Busy.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "gui/GuiThread.h"
#include "gui/MessageBox.h"

namespace azimbra {
namespace {

std::atomic<int> g_busyDepth{0};

bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Drops the operator's input to the windows that were open when it was made.
class InputBlocker : public QObject {
public:
    InputBlocker() {
        for (QWidget* w : QApplication::topLevelWidgets())
            m_windows.emplace_back(w);
        qApp->installEventFilter(this);
    }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!IsOperatorInput(event->type()))
            return false;
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget)
            return false;
        const QWidget* window = widget->window();
        for (const QPointer<QWidget>& blocked : m_windows) {
            if (blocked == window) {
                // A refused close keeps the window open; everything else is simply used up.
                event->ignore();
                return true;
            }
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace

bool IsGuiBusy() {
    return g_busyDepth.load() > 0;
}

void RunBusy(const std::function<void()>& work) {
    if (!IsGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        work();
        return;
    }
    CWaitCursor wait;
    InputBlocker blocker;
    g_busyDepth.fetch_add(1);
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread helper([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true);
    });
    WaitWhileServing([&] { return done.load(); });
    helper.join();
    // Input that reached the queue while the work ran is used up here, still blocked; then the
    // control updates the work posted are applied before the caller looks at them.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ServeGuiCalls();
    g_busyDepth.fetch_sub(1);
    if (error)
        std::rethrow_exception(error);
}

} // namespace azimbra
