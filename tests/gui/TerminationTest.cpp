// A request to end the program, as a signal brings it: the open question is answered with its
// escape button, and the dialogs end newest first, each when it can, also one opened later.
#include "gui/Termination.h"
#include "gui/Dialog.h"
#include "gui/GuiThread.h"
#include "gui/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <string>
#include <vector>

using namespace azimbra;

namespace {

DialogTemplate Plain(const char16_t* title) {
    DialogTemplate t;
    t.title = title;
    t.width = 100;
    t.height = 40;
    t.controls.push_back(ControlTemplate{10, ControlKind::Static, 5, 5, 80, 8, u"", kStyleNone});
    return t;
}

// Ends when asked, after refusing the first refusals requests (an exchange still running).
class CEndsWhenAsked : public CDialog {
public:
    CEndsWhenAsked(const char16_t* name, std::vector<std::u16string>& ended, int refusals = 0)
        : CDialog(Plain(name)), m_name(name), m_ended(ended), m_refusals(refusals) {}
    int asked = 0;

    void OnTerminate() override {
        ++asked;
        if (m_refusals-- > 0)
            return;
        m_ended.push_back(m_name);
        EndDialog(kIdCancel);
    }

private:
    std::u16string m_name;
    std::vector<std::u16string>& m_ended;
    int m_refusals;
};

// A signal that arrives while the GUI thread works without serving events (an automatic run
// writing its results before it ends) still counts when the program asks at its end.
TEST(Termination, ARequestDuringWorkThatServesNoEventsIsNotLost) {
    ASSERT_TRUE(InitGui());
    WatchTerminationSignals();
    ClearTerminationRequest();
    ASSERT_EQ(TerminationSignal(), 0);
    std::raise(SIGTERM); // handled at once, on this thread, before any event is served
    EXPECT_EQ(TerminationSignal(), SIGTERM);
    // Served, it is the same request.
    ASSERT_TRUE(WaitWhileServing([] { return TerminationSignal() == SIGTERM; }, 120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(TerminationSignal(), SIGTERM);
    ClearTerminationRequest();
    EXPECT_EQ(TerminationSignal(), 0);
}

TEST(Termination, TheQuestionIsAnsweredNoThenTheDialogsEndNewestFirst) {
    ASSERT_TRUE(InitGui());
    std::vector<std::u16string> ended;
    CEndsWhenAsked main(u"main", ended);
    CEndsWhenAsked page(u"page", ended, 2);
    ASSERT_TRUE(main.Create());
    ASSERT_TRUE(page.Create());

    // A real box, as the operator sees it: the signal arrives while it waits for an answer.
    WatchTerminationSignals();
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    const int answer = ShowMessageBox(nullptr, u"Store this calibration anyway?", u"Question",
                                      MsgIcon::Question, MsgButtons::YesNo);
    EXPECT_EQ(answer, kAnswerNo);
    EXPECT_EQ(TerminationSignal(), SIGTERM);

    ASSERT_TRUE(WaitWhileServing([&] { return main.IsEnded() && page.IsEnded(); }, 120000));
    EXPECT_EQ(ended, (std::vector<std::u16string>{u"page", u"main"}));
    EXPECT_EQ(page.asked, 3); // asked again while it could not end
    EXPECT_EQ(main.asked, 1); // and only then the older one

    // A dialog opened after the request ends as well: the program was still starting.
    CEndsWhenAsked late(u"late", ended);
    ASSERT_TRUE(late.Create());
    ASSERT_TRUE(WaitWhileServing([&] { return late.IsEnded(); }, 120000));

    ClearTerminationRequest();
    EXPECT_EQ(TerminationSignal(), 0);
}

// Asks a question while it ends, as the calibration window's closing may when its step raises a
// box meanwhile.
class CAsksWhileEnding : public CDialog {
public:
    CAsksWhileEnding() : CDialog(Plain(u"asks")) {}
    int answer = 0;

    void OnTerminate() override {
        answer = ShowMessageBox(nullptr, u"Keep the new calibration?", u"Question",
                                MsgIcon::Question, MsgButtons::YesNo);
        EndDialog(kIdCancel);
    }
};

TEST(Termination, ABoxRaisedWhileADialogEndsIsAnsweredToo) {
    ASSERT_TRUE(InitGui());
    CAsksWhileEnding dialog;
    ASSERT_TRUE(dialog.Create());
    // Only a broken program needs it: a box left waiting would otherwise hold the test forever.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            rescued = true;
            box->done(QMessageBox::Yes);
        }
    });
    rescue.start(60000);

    RequestTermination(SIGTERM);
    ASSERT_TRUE(WaitWhileServing([&] { return dialog.IsEnded(); }, 120000));
    EXPECT_FALSE(rescued) << "the box raised while the dialog ended was left waiting";
    EXPECT_EQ(dialog.answer, kAnswerNo);
    ClearTerminationRequest();
}

} // namespace
