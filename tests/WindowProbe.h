// What a person sees of a window and does to it, for tests: paints counted as they happen, the
// wait cursor, push buttons found by their text, clicks posted as the window system queues them,
// and screenshots written where a person looks at them.
#pragma once
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/Dialog.h"
#include "gui/GuiThread.h"

namespace azimbra::test {

// Counts the paints of one window and its controls, and keeps the times between them.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const CDialog& dialog)
        : m_window(static_cast<QWidget*>(dialog.NativeWindow())) {
        qApp->installEventFilter(this);
    }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int Count() const { return m_count.load(); }
    // The longest time between two paints since the last Restart, in milliseconds.
    double LongestGapMs() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_longest;
    }
    void Restart() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_longest = 0;
        m_last = std::chrono::steady_clock::now();
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(target);
            if (widget && widget->window() == m_window) {
                const auto now = std::chrono::steady_clock::now();
                std::lock_guard<std::mutex> lock(m_mutex);
                const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
                if (gap > m_longest)
                    m_longest = gap;
                m_last = now;
                m_count.fetch_add(1);
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    std::atomic<int> m_count{0};
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
    double m_longest = 0;
};

// From a thread that is not the GUI thread: waits until done() holds (checked on that thread),
// at most limitMs of real time. The limit only turns a hang into a failure.
inline bool WaitBesideGui(const std::function<bool()>& done, int limitMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool WaitCursorShown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// The push button of dialog whose text is text (GUI thread).
inline QPushButton* ButtonWithText(const CDialog& dialog, const std::u16string& text) {
    auto* window = static_cast<QWidget*>(dialog.NativeWindow());
    const QString wanted = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == wanted)
            return button;
    return nullptr;
}

// Queues a double click on widget as the window system delivers one: press, release, double
// click, release. Safe from any thread; nothing is delivered until the GUI thread takes events.
inline void PostDoubleClick(QWidget* widget) {
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
    for (QEvent::Type type : types) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, local, global, Qt::LeftButton, held, Qt::NoModifier));
    }
}

// Screenshots go to $AZIMBRA_SHOTS when set, otherwise into the build tree.
inline std::string ShotPath(const std::string& name) {
    const char* folder = std::getenv("AZIMBRA_SHOTS");
    const std::string dir =
        folder && *folder ? std::string(folder) : std::string(AZIMBRA_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Writes the dialog as it looks now (GUI thread); true when a readable picture was written.
inline bool SaveShot(CDialog& dialog, const std::string& name) {
    ServeGuiCalls();
    const std::string path = ShotPath(name);
    return dialog.SaveScreenshot(path) && !QImage(QString::fromStdString(path)).isNull();
}

} // namespace azimbra::test
