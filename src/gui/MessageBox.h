// Message boxes, the save-file dialog, the wait cursor and the beep; and the scripted answers
// that let tests run every sequence without a person.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace azimbra {

class CDialog;

enum class MsgIcon { None, Warning, Error, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };

// The button pressed (kIdOk and kIdCancel of Dialog.h are the same numbers).
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// Shows a modal message box with text and caption exactly as given; owner may be null. From any
// thread: a worker waits while the GUI thread shows the box. Returns the button pressed.
// defaultAnswer names the button that Enter presses (0: the first one).
int ShowMessageBox(const CDialog* owner, std::u16string_view text, std::u16string_view caption,
                   MsgIcon icon, MsgButtons buttons, int defaultAnswer = 0);

struct SaveFileRequest {
    std::u16string title;
    std::u16string filterName;    // e.g. "Text Files (*.txt)"
    std::u16string filterPattern; // e.g. "*.txt"
    bool overwritePrompt = true;
    bool openExisting = false; // set by ShowOpenFileDialog: an existing file is picked to read
};

// The chosen path, or nothing when the operator cancels. GUI thread.
std::optional<std::u16string> ShowSaveFileDialog(const CDialog* owner,
                                                 const SaveFileRequest& request);
// The same for a file to read: only an existing file can be chosen. A test script answers it as
// it answers a save-file dialog (AnswerSaveFile); its record has openExisting set.
std::optional<std::u16string> ShowOpenFileDialog(const CDialog* owner, SaveFileRequest request);

void Beep();

enum class CursorShape { Arrow, Wait };
// Sets the program's cursor and returns the one before.
CursorShape SetCursorShape(CursorShape shape);

// The wait cursor shows while at least one holder, on any thread, asks for it. Holders on two
// threads end in any order, so none may put back "the cursor before" itself.
void BeginWaitCursor();
void EndWaitCursor();

// Holds the wait cursor while it lives.
class CWaitCursor {
public:
    CWaitCursor() { BeginWaitCursor(); }
    ~CWaitCursor() { EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

struct MessageBoxRecord {
    std::u16string caption;
    std::u16string text;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    int defaultAnswer = 0; // 0: the first button
    int answer = 0;
    bool expected = true; // false: no scripted answer was left
};

struct SaveFileRecord {
    SaveFileRequest request;
    std::optional<std::u16string> answer;
    bool expected = true;
};

// Test mode for as long as it lives: message boxes and save-file dialogs are answered from a
// script and recorded instead of shown. A box without a scripted answer is recorded as
// unexpected, reported on stderr and answered with its first button, so a test fails instead
// of hanging. Only one script at a time.
class CUiScript {
public:
    CUiScript();
    ~CUiScript();
    CUiScript(const CUiScript&) = delete;
    CUiScript& operator=(const CUiScript&) = delete;

    // Answers for the next boxes, in order.
    void Answer(int button);
    // Answers for boxes once the queue is empty; the record carries caption, text and so on.
    void AnswerWith(std::function<int(const MessageBoxRecord&)> handler);
    // The next save-file dialog returns path, or is cancelled with nothing.
    void AnswerSaveFile(std::optional<std::u16string> path);

    std::vector<MessageBoxRecord> MessageBoxes() const;
    std::vector<SaveFileRecord> SaveFileDialogs() const;
    int Beeps() const;
    // Boxes and dialogs that found no scripted answer.
    int Unexpected() const;

    // Boxes raised through ShowMessageBox and not answered yet, oldest first. A box raised from
    // another thread stays open until the GUI thread serves it (its call may reach the GUI
    // thread's queue a moment after it shows here: answer it with a wait that serves, such as
    // WaitWhileServing, rather than a single ServeGuiCalls).
    std::vector<MessageBoxRecord> OpenBoxes() const;
    // Waits, without serving the GUI thread, until a box is open (one that match accepts, when
    // given). The limit is only there to fail a program that never raises the box; false then.
    bool WaitForOpenBox(const std::function<bool(const MessageBoxRecord&)>& match = {},
                        uint32_t timeoutMs = kBoxWaitLimitMs) const;
    static constexpr uint32_t kBoxWaitLimitMs = 120000;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace azimbra
