// Calls from worker threads queue here under a plain mutex and are served by a short timer on the
// GUI thread and by every wait of the dialog layer; nothing crosses threads through the toolkit.
#include "gui/GuiThread.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace azimbra {
namespace {

// How often the GUI thread looks for queued calls while it idles in an event loop.
constexpr int kServeIntervalMs = 5;

struct GuiState {
    std::mutex mutex;
    bool started = false;
    std::thread::id guiThread;
    std::deque<std::function<void()>> queue;
};

GuiState& State() {
    static GuiState state;
    return state;
}

} // namespace

bool InitGui() {
    GuiState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.started)
            return true;
    }
    if (!QApplication::instance()) {
        // The application object lives for the rest of the process, as the windows it serves do.
        static int argc = 1;
        static char name[] = "azimbra";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        // The toolkit takes the operator's locale for the C library too, and a German or French
        // one writes "12,50" where the data files, the result texts and the sidecars must say
        // "12.50": numbers are written the one way, whatever the language.
        std::setlocale(LC_NUMERIC, "C");
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] { ServeGuiCalls(); });
    timer->start(kServeIntervalMs);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.guiThread = std::this_thread::get_id();
    state.started = true;
    return true;
}

bool IsGuiThread() {
    GuiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return !state.started || state.guiThread == std::this_thread::get_id();
}

void PostToGui(std::function<void()> fn) {
    if (!fn)
        return;
    GuiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.queue.push_back(std::move(fn));
}

void SendToGui(const std::function<void()>& fn) {
    if (!fn)
        return;
    if (IsGuiThread()) {
        fn();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    PostToGui([&fn, done] {
        fn();
        std::lock_guard<std::mutex> lock(done->mutex);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(done->mutex);
    done->cv.wait(lock, [&] { return done->done; });
}

void ServeGuiCalls() {
    if (!IsGuiThread())
        return;
    GuiState& state = State();
    // One call at a time: a call may open a message box whose own loop serves the next ones.
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.queue.empty())
                return;
            fn = std::move(state.queue.front());
            state.queue.pop_front();
        }
        fn();
    }
}

bool WaitWhileServing(const std::function<bool()>& done, uint32_t timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (done())
            return true;
        if (timeoutMs != kWaitForever &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return false;
        ServeGuiCalls();
        if (QCoreApplication::instance() && IsGuiThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LockWhileServing(CCriticalSection& lock) {
    WaitWhileServing([&lock] { return lock.TryLock(); });
}

} // namespace azimbra
