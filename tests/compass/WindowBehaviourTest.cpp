// The calibration window while it talks to the instrument and while the instrument is silent:
// painting, the busy status and dropped input during an exchange, the silent readouts, the phase
// in the instruction text, the Factory Default question, and the end of a run on an engine error.
#include <cstring>

#include "PhysicalInstrument.h"
#include "WindowProbe.h"
#include "compass/CompassSession.h"
#include "text/StringIds.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

bool StartsWith(const std::u16string& text, const std::u16string& head) {
    return text.rfind(head, 0) == 0;
}

TEST(WindowBehaviour, StartPaintsShowsItIsBusyAndDropsADoubleClick) {
    CompassSession s;
    s.page->Show();
    PaintCounter paints(*s.page);
    QPushButton* start = ButtonWithText(*s.page, LoadLocalizedString(35075));
    ASSERT_NE(start, nullptr);

    // In the middle of Start, on the exchange's thread: look at the window through its own
    // thread, ask for a repaint and wait for it, and double-click Start.
    std::u16string status;
    bool waitCursor = false, repainted = false, shot = false;
    s.port.beforeWrite = [&](const std::string& bytes) -> int32_t {
        if (bytes != "SA1\r")
            return kS_OK;
        int before = 0;
        SendToGui([&] {
            status = s.page->GetItemText(cp::kInstructions);
            waitCursor = WaitCursorShown();
            shot = SaveShot(*s.page, "compass-busy-start.png");
            before = paints.Count();
            static_cast<QWidget*>(s.page->NativeWindow())->update();
        });
        repainted = WaitBesideGui([&] { return paints.Count() > before; });
        PostDoubleClick(start);
        return kS_OK;
    };
    ASSERT_TRUE(s.page->ClickItem(cp::kStart));

    EXPECT_EQ(status, LoadLocalizedString(ids::kTalkingToInstrument));
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(repainted) << "the window did not paint while Start talked to the instrument";
    EXPECT_TRUE(shot);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.Boxes().empty()) << "a click made during Start was kept for later";
    EXPECT_TRUE(s.Sampling());
    EXPECT_EQ(s.page->GetItemText(cp::kStart), LoadLocalizedString(35080));

    // The same double click once the window is idle again does reach the button: each click
    // asks the Stop question (answered No here).
    s.script.AnswerWith([](const MessageBoxRecord&) { return kAnswerNo; });
    PostDoubleClick(start);
    QCoreApplication::processEvents();
    ASSERT_FALSE(s.Boxes().empty());
    EXPECT_EQ(s.Boxes()[0].text, LoadLocalizedString(35094));
    EXPECT_TRUE(s.Sampling());
}

TEST(WindowBehaviour, ASilentInstrumentIsShownAndNormalDisplayResumes) {
    CompassSession s;
    s.page->Show();
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.RunCycles(2));
    const std::u16string phaseText = s.page->GetItemText(cp::kInstructions);
    ASSERT_TRUE(StartsWith(phaseText, LoadLocalizedString(ids::kCollectingCalibration)));

    const uint32_t silentFrom = s.page->SamplingCycles();
    s.port.silentLine = true;
    ASSERT_TRUE(WaitUntil([&] { return s.page->GetItemText(cp::kHeadingReadout) == u"---"; }));
    // The third silent cycle is the one still running when the readouts change.
    EXPECT_GE(s.page->SamplingCycles() - silentFrom, 2u) << "shown before three silent cycles";
    for (int id : {cp::kPitchReadout, cp::kRollReadout})
        EXPECT_EQ(s.page->GetItemText(id), u"---");
    ASSERT_TRUE(WaitUntil([&] {
        return s.page->GetItemText(cp::kInstructions) ==
               LoadLocalizedString(ids::kInstrumentNotAnswering);
    }));
    EXPECT_TRUE(SaveShot(*s.page, "compass-silent-instrument.png"));
    EXPECT_TRUE(s.Sampling()) << "sampling goes on, waiting for the instrument";

    s.port.silentLine = false;
    ASSERT_TRUE(WaitUntil([&] {
        return s.page->GetItemText(cp::kHeadingReadout) != u"---" &&
               s.page->GetItemText(cp::kInstructions) == phaseText;
    }));
    EXPECT_NE(s.page->GetItemText(cp::kPitchReadout).find(u"\u00B0"), std::u16string::npos);
    EXPECT_TRUE(s.Boxes().empty());
}

TEST(WindowBehaviour, TheInstructionTextNamesThePhase) {
    CPhysics physics(MildIron(), COperator(PitchedTurns()));
    CHoldWhenTold source(physics);
    CompassSession s({}, &source);
    ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
    s.page->Show();
    const std::u16string idle = LoadLocalizedString(35099);
    ASSERT_TRUE(s.page->ClickItem(cp::kYes));
    EXPECT_EQ(s.page->GetItemText(cp::kInstructions), idle);

    bool verifying = false, shot = false;
    s.script.AnswerWith([&](const MessageBoxRecord& box) {
        if (box.text == LoadLocalizedString(35092)) {
            // Verification must not be over before the test has looked at it.
            source.Hold();
            verifying = true;
        }
        if (box.buttons == MsgButtons::YesNo)
            return kAnswerYes; // the Stop question at the end of the test
        return kAnswerOk;
    });
    s.page->OnBnClickedStartCalibration();
    EXPECT_TRUE(StartsWith(s.page->GetItemText(cp::kInstructions),
                           LoadLocalizedString(ids::kCollectingCalibration)));
    // The hint on green squares stays under the phase.
    const std::u16string hint = idle.substr(idle.find(u'\n'));
    EXPECT_NE(s.page->GetItemText(cp::kInstructions).find(hint), std::u16string::npos);

    ASSERT_TRUE(WaitUntil(
        [&] {
            if (verifying && !shot &&
                StartsWith(s.page->GetItemText(cp::kInstructions),
                           LoadLocalizedString(ids::kCollectingVerification)))
                shot = SaveShot(*s.page, "compass-verification-phase.png");
            return shot;
        },
        300000))
        << "no verification phase shown; boxes so far: " << s.Boxes().size();

    s.page->OnBnClickedStartCalibration(); // Stop, Yes
    EXPECT_EQ(s.page->GetItemText(cp::kInstructions), idle);
    EXPECT_FALSE(s.page->HasSamplingThread());
}

TEST(WindowBehaviour, FactoryDefaultAsksAndNoChangesNothing) {
    CompassSession s;
    const KobCalData before = s.instrument.StoredCalibration();
    s.script.Answer(kAnswerNo);
    ASSERT_TRUE(s.page->ClickItem(cp::kFactoryDefault));

    const auto boxes = s.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadLocalizedString(ids::kConfirmFactoryDefault));
    EXPECT_EQ(boxes[0].caption, LoadLocalizedString(35004));
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(boxes[0].defaultAnswer, kAnswerNo) << "Enter must not reset the compass";

    EXPECT_TRUE(s.simPort.Writes().empty());
    EXPECT_FALSE(s.simPort.IsOpen());
    EXPECT_FALSE(s.page->IsConnected());
    const KobCalData after = s.instrument.StoredCalibration();
    EXPECT_EQ(std::memcmp(&before.fieldMag, &after.fieldMag, sizeof before.fieldMag), 0);
    for (int id : {cp::kStart, cp::kNo, cp::kYes, cp::kClose, cp::kFactoryDefault})
        EXPECT_TRUE(s.page->IsItemEnabled(id)) << id;
}

TEST(WindowBehaviour, AFitThatDoesNotConvergeEndsTheRun) {
    // Pitched turns fitted over the best cell of each heading column ("Use Pitch/Roll?" No)
    // leave a direction the twelve samples barely determine: the fit creeps along it by a little
    // more than its stop rule every pass and runs out of passes, in every calibration unit.
    CPhysics physics(MildIron(), COperator(PitchedTurns()));
    CompassSession s({}, &physics);
    ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
    bool told = false;
    s.script.AnswerWith([&](const MessageBoxRecord& box) {
        told = told || box.text.rfind(LoadLocalizedString(35090), 0) == 0;
        return box.buttons == MsgButtons::YesNo ? kAnswerNo : kAnswerOk;
    });
    ASSERT_TRUE(s.page->ClickItem(cp::kNo));
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(WaitUntil([&] { return told && s.page->SamplingStopped(); }, 300000))
        << "boxes so far: " << s.Boxes().size();
    ServeGuiCalls();

    // The message says what will help: pitched turns need the all-cells fit.
    EXPECT_EQ(s.BoxTexts(),
              std::vector<std::u16string>{LoadLocalizedString(35090) + u"\n\n" +
                                          LoadLocalizedString(ids::kTiltedBestCellHint)});
    EXPECT_FALSE(s.page->HasSamplingThread());
    EXPECT_EQ(s.page->GetItemText(cp::kStart), LoadLocalizedString(35075));
    for (int id : {cp::kNo, cp::kYes, cp::kClose, cp::kFactoryDefault})
        EXPECT_TRUE(s.page->IsItemEnabled(id)) << id;
    EXPECT_FALSE(s.page->IsItemEnabled(cp::kEndThisCycle));
    // Back to the idle instructions of the level chart the operator chose.
    EXPECT_EQ(s.page->GetItemText(cp::kInstructions), LoadLocalizedString(35074));
    EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
    for (int c = 0; c < chart::kColumns; ++c)
        for (int r = 0; r < chart::kRows; ++r)
            EXPECT_EQ(s.page->Chart().Cell(c, r), 0) << c << "," << r;
}

TEST(WindowBehaviour, StopClearsTheChart) {
    CSimpleSampleSource turning; // six degrees a second
    // A sixth of a turn, then still: the run can never cover the chart and end on its own.
    CHoldAfter sixthOfATurn(turning, 10.0);
    CompassSession s({}, &sixthOfATurn);
    s.page->OnBnClickedStartCalibration();
    const auto anyCell = [&] {
        for (int c = 0; c < chart::kColumns; ++c)
            for (int r = 0; r < chart::kRows; ++r)
                if (s.page->Chart().Cell(c, r) != 0)
                    return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(anyCell));
    s.script.Answer(kAnswerYes);
    s.page->OnBnClickedStartCalibration();
    ASSERT_FALSE(s.page->HasSamplingThread());
    EXPECT_FALSE(anyCell()) << "the chart of an abandoned run is left showing";
}

} // namespace
