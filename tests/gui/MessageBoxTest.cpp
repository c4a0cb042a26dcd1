// Scripted message boxes and save-file dialogs, and calls carried from a worker thread to the GUI
// thread, including a worker that raises a box while the GUI thread waits for it.
#include "gui/MessageBox.h"
#include "gui/Dialog.h"
#include "gui/GuiThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace azimbra;

namespace {

// Only a broken program reaches it.
constexpr uint32_t kLimitMs = 120000;

DialogTemplate OneLabel() {
    DialogTemplate t;
    t.title = u"Owner";
    t.width = 100;
    t.height = 40;
    t.controls.push_back(ControlTemplate{10, ControlKind::Static, 5, 5, 80, 8, u"", kStyleNone});
    return t;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitGui()); }
};

TEST_F(MessageBoxTest, ScriptAnswersInOrderAndRecordsExactly) {
    CUiScript script;
    script.Answer(kAnswerNo);
    script.Answer(kAnswerYes);
    const std::u16string text = u"You have not successfully calibrated the compass.  This may "
                                u"lead to erratic results.  Are you sure you want to stop?";
    EXPECT_EQ(ShowMessageBox(nullptr, text, u"Warning", MsgIcon::Warning, MsgButtons::YesNo),
              kAnswerNo);
    EXPECT_EQ(ShowMessageBox(nullptr, u"Cannot open COM7", u"Communications Error", MsgIcon::Error,
                             MsgButtons::Ok),
              kAnswerYes);
    const auto boxes = script.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, u"Warning");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes[0].answer, kAnswerNo);
    EXPECT_EQ(boxes[1].caption, u"Communications Error");
    EXPECT_EQ(boxes[1].icon, MsgIcon::Error);
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(MessageBoxTest, HandlerAnswersWhenTheQueueIsEmpty) {
    CUiScript script;
    script.AnswerWith([](const MessageBoxRecord& box) {
        return box.caption == u"Warning" ? kAnswerYes : kAnswerCancel;
    });
    EXPECT_EQ(ShowMessageBox(nullptr, u"a", u"Warning", MsgIcon::Warning, MsgButtons::YesNoCancel),
              kAnswerYes);
    EXPECT_EQ(ShowMessageBox(nullptr, u"b", u"Error", MsgIcon::Warning, MsgButtons::OkCancel),
              kAnswerCancel);
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(MessageBoxTest, UnexpectedBoxIsRecordedAndAnsweredInsteadOfHanging) {
    CUiScript script;
    struct Case {
        MsgButtons buttons;
        int answer;
    };
    const Case cases[] = {{MsgButtons::Ok, kAnswerOk},
                          {MsgButtons::OkCancel, kAnswerOk},
                          {MsgButtons::YesNo, kAnswerYes},
                          {MsgButtons::YesNoCancel, kAnswerYes}};
    for (const Case& c : cases)
        EXPECT_EQ(ShowMessageBox(nullptr, u"?", u"", MsgIcon::None, c.buttons), c.answer);
    EXPECT_EQ(script.Unexpected(), 4);
    const auto boxes = script.MessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_FALSE(boxes[2].expected);
    EXPECT_EQ(boxes[2].caption, u"");
}

TEST_F(MessageBoxTest, SaveFileDialogAndBeepAreScripted) {
    CUiScript script;
    script.AnswerSaveFile(u"/tmp/results.txt");
    script.AnswerSaveFile(std::nullopt);
    SaveFileRequest request{u"Save results as", u"Text Files (*.txt)", u"*.txt", true};
    EXPECT_EQ(ShowSaveFileDialog(nullptr, request),
              std::optional<std::u16string>(u"/tmp/results.txt"));
    EXPECT_EQ(ShowSaveFileDialog(nullptr, request), std::nullopt);
    EXPECT_EQ(ShowSaveFileDialog(nullptr, request), std::nullopt); // nothing left: cancelled
    const auto saves = script.SaveFileDialogs();
    ASSERT_EQ(saves.size(), 3u);
    EXPECT_EQ(saves[0].request.title, u"Save results as");
    EXPECT_EQ(saves[0].request.filterName, u"Text Files (*.txt)");
    EXPECT_TRUE(saves[0].request.overwritePrompt);
    EXPECT_TRUE(saves[1].expected);
    EXPECT_FALSE(saves[2].expected);
    EXPECT_EQ(script.Unexpected(), 1);
    Beep();
    EXPECT_EQ(script.Beeps(), 1);
}

TEST_F(MessageBoxTest, WaitCursorNestsAndRestores) {
    EXPECT_EQ(SetCursorShape(CursorShape::Arrow), CursorShape::Arrow);
    {
        CWaitCursor outer;
        {
            CWaitCursor inner;
            EXPECT_EQ(SetCursorShape(CursorShape::Wait), CursorShape::Wait);
        }
        EXPECT_EQ(SetCursorShape(CursorShape::Wait), CursorShape::Wait);
    }
    EXPECT_EQ(SetCursorShape(CursorShape::Arrow), CursorShape::Arrow);
}

TEST_F(MessageBoxTest, WaitCursorHoldersOnTwoThreadsMayEndInAnyOrder) {
    // The window's handler and a step on the sampling thread overlap: the one that began first
    // ends first. The cursor must not stay a wait cursor afterwards.
    auto handler = std::make_unique<CWaitCursor>();
    std::thread([] { BeginWaitCursor(); }).join();
    handler.reset();
    EXPECT_EQ(SetCursorShape(CursorShape::Wait), CursorShape::Wait) << "still held by the step";
    std::thread([] { EndWaitCursor(); }).join();
    ServeGuiCalls();
    EXPECT_EQ(SetCursorShape(CursorShape::Arrow), CursorShape::Arrow);
}

TEST_F(MessageBoxTest, WorkerUpdatesReachTheDialogOnTheGuiThread) {
    CDialog dlg(OneLabel());
    ASSERT_TRUE(dlg.Create());
    std::atomic<bool> done{false};
    std::thread worker([&] {
        dlg.SetItemText(10, u"-5°");
        dlg.EnableItem(10, false);
        // A read from the worker waits for the GUI thread and sees the posted updates.
        EXPECT_EQ(dlg.GetItemText(10), u"-5°");
        done = true;
    });
    EXPECT_TRUE(WaitWhileServing([&] { return done.load(); }, kLimitMs));
    worker.join();
    EXPECT_EQ(dlg.GetItemText(10), u"-5°");
    EXPECT_FALSE(dlg.IsItemEnabled(10));
}

TEST_F(MessageBoxTest, PostedCallsForADestroyedDialogAreDropped) {
    auto dlg = std::make_unique<CDialog>(OneLabel());
    ASSERT_TRUE(dlg->Create());
    std::thread worker([&] { dlg->SetItemText(10, u"late"); });
    worker.join();
    dlg.reset();
    ServeGuiCalls(); // must not touch the deleted window
    SUCCEED();
}

// The case the threading rules are about: the GUI thread waits for the worker (as Stop and
// End This Cycle do) while the worker needs the GUI thread for a message box.
TEST_F(MessageBoxTest, BoxFromWorkerCompletesWhileGuiThreadWaitsForIt) {
    CDialog dlg(OneLabel());
    ASSERT_TRUE(dlg.Create());
    CUiScript script;
    script.Answer(kAnswerNo);
    CCriticalSection calibrationLock;
    std::atomic<bool> holding{false};
    std::atomic<int> answer{0};
    std::thread worker([&] {
        CLockGuard guard(calibrationLock);
        holding = true;
        answer = ShowMessageBox(&dlg, u"Calibration data collection complete.", u"",
                                MsgIcon::Information, MsgButtons::Ok);
    });
    ASSERT_TRUE(WaitWhileServing([&] { return holding.load(); }, kLimitMs));
    // Takes the lock the worker holds until its box is answered by this very thread.
    LockWhileServing(calibrationLock);
    calibrationLock.Unlock();
    worker.join();
    EXPECT_EQ(answer.load(), kAnswerNo);
    const auto boxes = script.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Calibration data collection complete.");
    EXPECT_EQ(script.Unexpected(), 0);
}

// What lets a test act at the moment a worker waits on its box, instead of guessing it from time.
TEST_F(MessageBoxTest, ABoxFromAWorkerStaysOpenUntilTheGuiThreadServesIt) {
    CUiScript script;
    script.Answer(kAnswerOk);
    std::atomic<int> answer{0};
    std::thread worker([&] {
        answer =
            ShowMessageBox(nullptr, u"Calibration data collection complete.",
                           u"Magnetic Field Calibration", MsgIcon::Information, MsgButtons::Ok);
    });
    auto captioned = [](std::u16string caption) {
        return [caption](const MessageBoxRecord& box) { return box.caption == caption; };
    };
    ASSERT_TRUE(script.WaitForOpenBox(captioned(u"Magnetic Field Calibration")));
    const auto open = script.OpenBoxes();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].text, u"Calibration data collection complete.");
    EXPECT_EQ(open[0].buttons, MsgButtons::Ok);
    // Only the box asked for counts, and nothing is answered while this thread does not serve.
    EXPECT_FALSE(script.WaitForOpenBox(captioned(u"Warning"), 50));
    EXPECT_TRUE(script.MessageBoxes().empty());
    EXPECT_EQ(answer.load(), 0);

    ASSERT_TRUE(WaitWhileServing([&] { return answer.load() != 0; }, kLimitMs));
    worker.join();
    EXPECT_EQ(answer.load(), kAnswerOk);
    EXPECT_TRUE(script.OpenBoxes().empty());
    EXPECT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(MessageBoxTest, WaitGivesUpAfterItsTimeLimit) {
    EXPECT_FALSE(WaitWhileServing([] { return false; }, 20));
}

} // namespace
