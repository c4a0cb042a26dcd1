// Message boxes and the other small modal interactions, each either shown with Qt or, while a
// CUiScript lives, answered from its script. Boxes always run on the GUI thread.
#include "gui/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

#include "gui/Dialog.h"
#include "gui/GuiThread.h"
#include "gui/Translations.h"
#include "text/Text.h"

namespace azimbra {

// Shared through shared_ptr by the CUiScript, the global g_script and any call still in flight, so
// a call that fetched the script keeps it alive even if the CUiScript ends meanwhile; every field
// is read and written under mutex.
struct CUiScript::State {
    mutable std::mutex mutex;
    std::deque<int> answers;
    std::function<int(const MessageBoxRecord&)> handler;
    std::deque<std::optional<std::u16string>> saveAnswers;
    std::vector<MessageBoxRecord> boxes;
    std::vector<SaveFileRecord> saves;
    int beeps = 0;
    int unexpected = 0;
    // Boxes raised and not yet answered, by a serial number; waiters hear of each new one.
    std::vector<std::pair<uint64_t, MessageBoxRecord>> open;
    // Serial of the last box marked open; it only grows, gives each OpenBoxMark its id and tells
    // WaitForOpenBox that a new box arrived.
    uint64_t opened = 0;
    std::condition_variable openChanged;
};

namespace {

std::mutex g_scriptMutex;
// The one active script, or null outside test mode; ActiveScript hands out a copy of the pointer
// taken under g_scriptMutex.
std::shared_ptr<CUiScript::State> g_script;

std::shared_ptr<CUiScript::State> ActiveScript() {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    return g_script;
}

QString ToQ(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* OwnerWidget(const CDialog* owner) {
    return owner ? static_cast<QWidget*>(owner->NativeWindow()) : nullptr;
}

// Fallback answer for a box nobody scripted: Ok for Ok and OkCancel, Yes for YesNo and
// YesNoCancel.
int FirstButton(MsgButtons buttons) {
    return (buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel) ? kAnswerOk : kAnswerYes;
}

const char* IconName(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Warning:
        return "warning";
    case MsgIcon::Error:
        return "error";
    case MsgIcon::Information:
        return "information";
    case MsgIcon::Question:
        return "question";
    case MsgIcon::None:
        break;
    }
    return "none";
}

// Answers come from the queue first, then from the handler, then from FirstButton; for example,
// after Answer(kAnswerNo) a YesNoCancel box returns 7, and with nothing scripted a YesNo box
// returns 6 and counts as unexpected. The handler runs without the lock, so it may call Answer or
// other script methods without deadlocking on the non-recursive mutex.
int ScriptedBox(CUiScript::State& script, MessageBoxRecord record) {
    std::function<int(const MessageBoxRecord&)> handler;
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        if (!script.answers.empty()) {
            record.answer = script.answers.front();
            script.answers.pop_front();
            script.boxes.push_back(record);
            return record.answer;
        }
        handler = script.handler;
    }
    if (handler) {
        record.answer = handler(record);
    } else {
        record.answer = FirstButton(record.buttons);
        record.expected = false;
        std::fprintf(stderr, "azimbra: unexpected message box [%s] \"%s\" (icon %s), answered %d\n",
                     Utf16ToUtf8(record.caption).c_str(), Utf16ToUtf8(record.text).c_str(),
                     IconName(record.icon), record.answer);
    }
    std::lock_guard<std::mutex> lock(script.mutex);
    if (!record.expected)
        ++script.unexpected;
    script.boxes.push_back(record);
    return record.answer;
}

// Ok and OkCancel start with Ok as the default button, the Yes kinds with Yes; defaultAnswer moves
// it to No or Cancel only when the box has that button, so OkCancel with kAnswerNo keeps Ok.
int RealBox(const CDialog* owner, const MessageBoxRecord& record) {
    InitGui();
    SyncToolkitLanguage();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (record.icon) {
    case MsgIcon::Warning:
        icon = QMessageBox::Warning;
        break;
    case MsgIcon::Error:
        icon = QMessageBox::Critical;
        break;
    case MsgIcon::Information:
        icon = QMessageBox::Information;
        break;
    case MsgIcon::Question:
        icon = QMessageBox::Question;
        break;
    case MsgIcon::None:
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    switch (record.buttons) {
    case MsgButtons::Ok:
        break;
    case MsgButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        defaultButton = QMessageBox::Yes;
        break;
    case MsgButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        defaultButton = QMessageBox::Yes;
        break;
    }
    QMessageBox box(icon, ToQ(record.caption), ToQ(record.text), buttons, OwnerWidget(owner));
    // Plain text keeps the caption and text exactly as given; no markup in them is interpreted.
    box.setTextFormat(Qt::PlainText);
    if (record.defaultAnswer == kAnswerNo && (buttons & QMessageBox::No))
        defaultButton = QMessageBox::No;
    else if (record.defaultAnswer == kAnswerCancel && (buttons & QMessageBox::Cancel))
        defaultButton = QMessageBox::Cancel;
    box.setDefaultButton(defaultButton);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return kAnswerOk;
    case QMessageBox::Yes:
        return kAnswerYes;
    case QMessageBox::No:
        return kAnswerNo;
    case QMessageBox::Cancel:
        return kAnswerCancel;
    default:
        // Closed without a button: Esc or the close box, as far as a box allows it.
        return (record.buttons == MsgButtons::Ok)      ? kAnswerOk
               : (record.buttons == MsgButtons::YesNo) ? kAnswerNo
                                                       : kAnswerCancel;
    }
}

// Marks a box open in the script for as long as its caller waits for the answer.
class OpenBoxMark {
public:
    // Does nothing when no script is active; otherwise the first box ever marked gets id 1, and
    // notify_all wakes WaitForOpenBox.
    OpenBoxMark(std::shared_ptr<CUiScript::State> script, const MessageBoxRecord& record)
        : m_script(std::move(script)) {
        if (!m_script)
            return;
        std::lock_guard<std::mutex> lock(m_script->mutex);
        m_id = ++m_script->opened;
        m_script->open.emplace_back(m_id, record);
        m_script->openChanged.notify_all();
    }
    // Removes only this box's entry by id and notifies nobody: WaitForOpenBox waits for boxes
    // opening, not closing.
    ~OpenBoxMark() {
        if (!m_script)
            return;
        std::lock_guard<std::mutex> lock(m_script->mutex);
        std::erase_if(m_script->open, [this](const auto& entry) { return entry.first == m_id; });
    }
    OpenBoxMark(const OpenBoxMark&) = delete;
    OpenBoxMark& operator=(const OpenBoxMark&) = delete;

private:
    std::shared_ptr<CUiScript::State> m_script;
    uint64_t m_id = 0;
};

// The shape last asked for; exchange in SetCursorShape tells whether a call changes anything.
std::atomic<CursorShape> g_cursor{CursorShape::Arrow};

} // namespace

// The mark is set on the caller's thread before the call is queued, so a test sees the box as open
// even before the GUI thread serves it, and it is cleared when this function returns. The script
// is looked up again on the GUI thread because it may have been created or destroyed in between.
int ShowMessageBox(const CDialog* owner, std::u16string_view text, std::u16string_view caption,
                   MsgIcon icon, MsgButtons buttons, int defaultAnswer) {
    MessageBoxRecord record;
    record.caption = std::u16string(caption);
    record.text = std::u16string(text);
    record.icon = icon;
    record.buttons = buttons;
    record.defaultAnswer = defaultAnswer;
    int answer = 0;
    const OpenBoxMark open(ActiveScript(), record);
    // Capturing locals by reference works here because SendToGui returns only after the lambda has
    // run.
    SendToGui([&] {
        if (auto script = ActiveScript())
            answer = ScriptedBox(*script, record);
        else
            answer = RealBox(owner, record);
    });
    return answer;
}

std::optional<std::u16string> ShowSaveFileDialog(const CDialog* owner,
                                                 const SaveFileRequest& request) {
    std::optional<std::u16string> answer;
    SendToGui([&] {
        if (auto script = ActiveScript()) {
            // Starts as cancelled (no path) and expected; an empty save-answer queue leaves it
            // cancelled and marks it unexpected.
            SaveFileRecord record{request, std::nullopt, true};
            std::lock_guard<std::mutex> lock(script->mutex);
            if (!script->saveAnswers.empty()) {
                record.answer = script->saveAnswers.front();
                script->saveAnswers.pop_front();
            } else {
                record.expected = false;
                ++script->unexpected;
                std::fprintf(stderr, "azimbra: unexpected save-file dialog \"%s\", cancelled\n",
                             Utf16ToUtf8(request.title).c_str());
            }
            script->saves.push_back(record);
            answer = record.answer;
            return;
        }
        InitGui();
        SyncToolkitLanguage();
        QString filter = ToQ(request.filterName);
        // A name without a pattern gets one appended: "Text Files" with "*.txt" becomes "Text
        // Files (*.txt)", while "Text Files (*.txt)" is left as it is; an empty pattern appends
        // nothing.
        if (!filter.contains(QLatin1Char('(')) && !request.filterPattern.empty())
            filter += QStringLiteral(" (") + ToQ(request.filterPattern) + QStringLiteral(")");
        QFileDialog::Options options;
        // Only the save dialog receives options; the open dialog never asks about overwriting.
        if (!request.overwritePrompt)
            options |= QFileDialog::DontConfirmOverwrite;
        const QString path =
            request.openExisting
                ? QFileDialog::getOpenFileName(OwnerWidget(owner), ToQ(request.title), QString(),
                                               filter)
                : QFileDialog::getSaveFileName(OwnerWidget(owner), ToQ(request.title), QString(),
                                               filter, nullptr, options);
        // An empty path is what the toolkit returns on cancel, so answer stays empty; otherwise
        // the UTF-16 units are copied one to one.
        if (!path.isEmpty())
            answer = std::u16string(reinterpret_cast<const char16_t*>(path.utf16()),
                                    static_cast<size_t>(path.size()));
    });
    return answer;
}

// The request is taken by value so setting openExisting leaves the caller's copy untouched.
std::optional<std::u16string> ShowOpenFileDialog(const CDialog* owner, SaveFileRequest request) {
    request.openExisting = true;
    return ShowSaveFileDialog(owner, request);
}

// In test mode a beep is only counted; otherwise it is queued for the GUI thread without waiting,
// and the application check lets the queued call do nothing if no application object exists when
// it runs.
void Beep() {
    if (auto script = ActiveScript()) {
        std::lock_guard<std::mutex> lock(script->mutex);
        ++script->beeps;
        return;
    }
    PostToGui([] {
        if (QApplication::instance())
            QApplication::beep();
    });
}

// Only a real change is applied, so a repeated Wait does not push a second override cursor that a
// single Arrow would leave behind; off the GUI thread the change is posted. A core application
// without widgets has no cursor, hence the qobject_cast.
CursorShape SetCursorShape(CursorShape shape) {
    const CursorShape previous = g_cursor.exchange(shape);
    if (previous != shape) {
        auto apply = [shape] {
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                return;
            if (shape == CursorShape::Wait)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };
        if (IsGuiThread())
            apply();
        else
            PostToGui(apply);
    }
    return previous;
}

namespace {
std::mutex g_waitMutex;
// Number of current wait-cursor holders across all threads; the mutex also covers the
// SetCursorShape calls so count and cursor change together.
int g_waitHolders = 0;
} // namespace

void BeginWaitCursor() {
    std::lock_guard<std::mutex> lock(g_waitMutex);
    // Only the step from 0 to 1 sets Wait: Begin, Begin, End, End shows Wait after the first call
    // and Arrow after the last, and an End at 0 is ignored.
    if (g_waitHolders++ == 0)
        SetCursorShape(CursorShape::Wait);
}

void EndWaitCursor() {
    std::lock_guard<std::mutex> lock(g_waitMutex);
    if (g_waitHolders > 0 && --g_waitHolders == 0)
        SetCursorShape(CursorShape::Arrow);
}

// A new script replaces whichever one was active.
CUiScript::CUiScript() : m_state(std::make_shared<State>()) {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    g_script = m_state;
}

CUiScript::~CUiScript() {
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    // Cleared only if this script is still the active one, so an older script ending after a newer
    // one was created leaves the newer one in place.
    if (g_script == m_state)
        g_script.reset();
}

void CUiScript::Answer(int button) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->answers.push_back(button);
}

// Replaces any earlier handler; it is consulted only once the Answer queue is empty.
void CUiScript::AnswerWith(std::function<int(const MessageBoxRecord&)> handler) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->handler = std::move(handler);
}

void CUiScript::AnswerSaveFile(std::optional<std::u16string> path) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->saveAnswers.push_back(std::move(path));
}

// Returns a copy, so the caller may read it while boxes keep being recorded.
std::vector<MessageBoxRecord> CUiScript::MessageBoxes() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->boxes;
}

std::vector<SaveFileRecord> CUiScript::SaveFileDialogs() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->saves;
}

int CUiScript::Beeps() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->beeps;
}

int CUiScript::Unexpected() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->unexpected;
}

// Oldest first because OpenBoxMark appends each box as it opens.
std::vector<MessageBoxRecord> CUiScript::OpenBoxes() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<MessageBoxRecord> boxes;
    for (const auto& entry : m_state->open)
        boxes.push_back(entry.second);
    return boxes;
}

bool CUiScript::WaitForOpenBox(const std::function<bool(const MessageBoxRecord&)>& match,
                               uint32_t timeoutMs) const {
    // The deadline is fixed once, so the limit covers the whole wait however many times the loop
    // wakes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Each round checks every box open right now, so one that was already open before the call
    // returns at once; a null match accepts any box.
    for (;;) {
        // match runs without the lock: it may well look at the script itself.
        const auto open = m_state->open;
        const uint64_t seen = m_state->opened;
        lock.unlock();
        for (const auto& entry : open)
            if (!match || match(entry.second))
                return true;
        lock.lock();
        // Sleeps until a box with a new serial opens or the deadline passes; false only when the
        // deadline passes with no newer box.
        if (!m_state->openChanged.wait_until(lock, deadline,
                                             [&] { return m_state->opened != seen; }))
            return false;
    }
}

} // namespace azimbra
