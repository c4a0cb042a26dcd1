// The calibration window against the simulated instrument: the requests of Start for each model,
// its failure messages, Stop and its question, Factory Default, Close, and the pitch/roll choice.
#include "compass/CompassSession.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

// Builds the writes expected from Start. It begins with the fixed opening, then adds the model's
// preparation, and ends with the requests that read the calibration record and the element
// selection and that set the calibration masks.
std::vector<std::string> StartRequests(const std::vector<std::string>& preparation) {
    std::vector<std::string> w = {"===", "<BREAK>"};
    w.insert(w.end(), preparation.begin(), preparation.end());
    const std::vector<std::string> rest = {
        "\r", "SA1\r", RequestBytes(KOB_FRM_CMD_GET_CAL_DATA),
        RequestBytes(KOB_FRM_CMD_GET_DATA_ELEMENTS),
        RequestBytes(KOB_FRM_CMD_SET_DATA_ELEMENTS, {kCalibrationMask1, kCalibrationMask2})};
    w.insert(w.end(), rest.begin(), rest.end());
    return w;
}

// Takes the first n writes, clamped to the log's size, so a short log compares unequal instead of
// reading past its end.
std::vector<std::string> Head(const std::vector<std::string>& all, size_t n) {
    return std::vector<std::string>(all.begin(), all.begin() + std::min(n, all.size()));
}

// For each model, checks the start of the write log and the window state while sampling. It then
// checks that Stop puts back the module's selection and the command mode.
TEST(CompassPage, StartSendsTheModelsPreparationThenSelectsTheCalibrationElements) {
    struct Case {
        const char* model;
        std::vector<std::string> preparation;
    };
    // Preparation shared by two models. A third model writes other values and one model has none.
    const std::vector<std::string> dashes = {"si?\r", "si-1\r", "sf?\r", "sf-1\r", "<BREAK>"};
    const Case cases[] = {
        {"CANALMITE", {}},
        {"FLUVANTA", dashes},
        {"ESTRAL", dashes},
        {"MARSHLET", {"si?\r", "si1\r", "sf?\r", "sf1\r", "<BREAK>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SimConfig config;
        config.model = c.model;
        CompassSession s(config);
        s.page->OnBnClickedStartCalibration();
        const std::vector<std::string> expected = StartRequests(c.preparation);
        // Only the head of the log is compared, so writes that follow the setup do not affect the
        // result.
        EXPECT_EQ(Head(s.simPort.Writes(), expected.size()), expected);
        EXPECT_TRUE(s.page->IsConnected());
        EXPECT_EQ(s.page->CalibrationState(), kCalStateSampling);
        EXPECT_EQ(s.page->Identity().valid, 0); // the identity request is never sent
        EXPECT_EQ(s.page->GetItemText(cp::kStart), LoadLocalizedString(35080));
        EXPECT_TRUE(s.page->IsItemEnabled(cp::kEndThisCycle));
        for (int id : {cp::kNo, cp::kYes, cp::kClose, cp::kFactoryDefault})
            EXPECT_FALSE(s.page->IsItemEnabled(id)) << id;
        // The module's own selection (heading, pitch, roll) is what Stop puts back.
        EXPECT_EQ(s.page->SavedMasks().mask1, 0x7u);
        EXPECT_TRUE(s.RunCycles(3));
        // Readouts show the instrument's heading turned through the mounting, whole degrees.
        EXPECT_NE(s.page->GetItemText(cp::kHeadingReadout).find(u"\u00B0"), std::u16string::npos);
        EXPECT_EQ(s.page->GetItemText(cp::kPitchReadout), u"0\u00B0");

        // Yes answers the question that the second click on Start brings up, so sampling stops.
        s.script.Answer(kAnswerYes);
        // Clearing the log leaves only the writes from Stop to compare.
        s.simPort.ClearWritten();
        s.page->OnBnClickedStartCalibration();
        EXPECT_TRUE(s.page->SamplingStopped());
        const std::vector<std::string> stop = {
            RequestBytes(KOB_FRM_CMD_SET_DATA_ELEMENTS, {0x7, 0}), "=", "=", "="};
        const std::vector<std::string> written = s.simPort.Writes();
        ASSERT_GE(written.size(), stop.size());
        // Whatever the thread sent last came before the restore, never in between.
        EXPECT_EQ(std::vector<std::string>(written.end() - 4, written.end()), stop);
        EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
        EXPECT_EQ(s.page->GetItemText(cp::kStart), LoadLocalizedString(35075));
        EXPECT_EQ(s.script.Unexpected(), 0);
    }
}

TEST(CompassPage, StartFailuresLeaveTheWindowIdle) {
    struct Case {
        const char* name;
        std::function<void(CompassSession&)> arrange;
        uint32_t text, caption;
        MsgIcon icon;
    };
    // Each case injects one fault and answers the single box with Ok. The window must end idle,
    // showing that box's text, caption and icon.
    const Case cases[] = {
        {"port cannot be opened", [](CompassSession& s) { s.simPort.SetOpenFails(true); }, 35028,
         35029, MsgIcon::Error},
        {"no prompt", [](CompassSession& s) { s.instrument.Config().faults.silent = true; }, 35095,
         35032, MsgIcon::Warning},
        {"no calibration record",
         [](CompassSession& s) { s.instrument.Config().faults.badCrcEvery = 1; }, 35083, 35032,
         MsgIcon::Warning},
        {"selection not sent",
         [](CompassSession& s) {
             const std::string set = RequestBytes(KOB_FRM_CMD_SET_DATA_ELEMENTS,
                                                  {kCalibrationMask1, kCalibrationMask2});
             // Only the request that sets the calibration masks fails; every other write succeeds.
             s.port.beforeWrite = [set](const std::string& bytes) {
                 return bytes == set ? kE_FAIL : kS_OK;
             };
         },
         35082, 35032, MsgIcon::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompassSession s;
        c.arrange(s);
        s.script.Answer(kAnswerOk);
        s.page->OnBnClickedStartCalibration();
        const auto boxes = s.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, LoadLocalizedString(c.text));
        EXPECT_EQ(boxes[0].caption, LoadLocalizedString(c.caption));
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_FALSE(s.page->HasSamplingThread());
        EXPECT_EQ(s.page->GetItemText(cp::kStart), LoadLocalizedString(35075));
        EXPECT_TRUE(s.page->IsItemEnabled(cp::kClose));
        EXPECT_NE(s.page->CalibrationState(), kCalStateSampling);
    }
}

TEST(CompassPage, AnExceptionInStartIsReportedAndTheWindowGoesOn) {
    CompassSession s;
    // Throws on a write made inside Start; the page catches the exception, reports it in a box and
    // starts no thread.
    s.port.beforeWrite = [](const std::string& bytes) -> int32_t {
        if (bytes == "SA1\r")
            throw std::runtime_error("link broke");
        return kS_OK;
    };
    s.script.Answer(kAnswerOk);
    s.page->OnBnClickedStartCalibration();
    const auto boxes = s.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Exception thrown in OnBnClickedStartCalibration()!!!");
    EXPECT_EQ(boxes[0].caption, LoadLocalizedString(35032));
    EXPECT_FALSE(s.page->HasSamplingThread());
}

// After No the thread keeps polling and Close stays disabled. After Yes the thread is gone,
// sampling is marked stopped, Close is enabled and exactly one more box has been shown.
TEST(CompassPage, StopAsksOnlyBeforeACalibrationAndNoKeepsSampling) {
    CompassSession s;
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.RunCycles(2));

    s.script.Answer(kAnswerNo);
    s.page->OnBnClickedStartCalibration();
    auto boxes = s.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadLocalizedString(35094));
    EXPECT_EQ(boxes[0].caption, LoadLocalizedString(35004));
    EXPECT_EQ(boxes[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(s.Sampling());
    EXPECT_TRUE(s.RunCycles(2)) << "No must leave the thread polling";
    EXPECT_EQ(s.page->GetItemText(cp::kStart), LoadLocalizedString(35080));
    EXPECT_FALSE(s.page->IsItemEnabled(cp::kClose));

    s.script.Answer(kAnswerYes);
    s.page->OnBnClickedStartCalibration();
    EXPECT_FALSE(s.page->HasSamplingThread());
    EXPECT_TRUE(s.page->SamplingStopped());
    EXPECT_TRUE(s.page->IsItemEnabled(cp::kClose));
    EXPECT_EQ(s.Boxes().size(), 2u);
}

TEST(CompassPage, FactoryDefaultReportsWhetherTheResetWentOut) {
    for (bool sendFails : {false, true}) {
        SCOPED_TRACE(sendFails ? "send fails" : "sent");
        CompassSession s;
        const std::string reset = RequestBytes(KOB_FRM_CMD_FACTORY_DEFAULT);
        if (sendFails)
            s.port.beforeWrite = [reset](const std::string& bytes) {
                return bytes == reset ? kE_FAIL : kS_OK;
            };
        // Yes confirms the reset and Ok closes the report; the second box tells whether the reset
        // request went out.
        s.script.Answer(kAnswerYes);
        s.script.Answer(kAnswerOk);
        s.page->OnBnClickedFactoryDefault();
        const auto boxes = s.Boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, LoadLocalizedString(sendFails ? 35120 : 35119));
        EXPECT_EQ(boxes[1].caption, u"");
        EXPECT_EQ(boxes[1].icon, sendFails ? MsgIcon::Warning : MsgIcon::None);
        // A write that beforeWrite fails is absent from the simulated port's log, so the reset
        // request is expected only when it was sent. The three trailing = writes come in both
        // cases.
        std::vector<std::string> expected = {"<BREAK>", "\r", "SA1\r"};
        if (!sendFails)
            expected.push_back(reset);
        for (int i = 0; i < 3; ++i)
            expected.push_back("=");
        EXPECT_EQ(s.simPort.Writes(), expected);
        EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
        for (int id : {cp::kStart, cp::kNo, cp::kYes, cp::kClose, cp::kFactoryDefault})
            EXPECT_TRUE(s.page->IsItemEnabled(id)) << id;
        EXPECT_FALSE(s.page->IsItemEnabled(cp::kEndThisCycle));
    }
}

TEST(CompassPage, CloseRestoresTheSettingsThePreparationChanged) {
    struct Case {
        const char* model;
        int si, sf;
        std::vector<std::string> restore;
    };
    // Settings are written back only in the first case; with si 0 and sf -1, or for the model with
    // no preparation, Close writes nothing after the break.
    const Case cases[] = {
        {"FLUVANTA", 11, 11, {"si11\r", "sf11\r"}},
        {"FLUVANTA", 0, -1, {}},
        {"CANALMITE", 11, 11, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " si " + std::to_string(c.si));
        SimConfig config;
        config.model = c.model;
        config.si = c.si;
        config.sf = c.sf;
        CompassSession s(config);
        // Start followed by a confirmed Stop; the log is then cleared so that only the writes from
        // Close are compared.
        s.page->OnBnClickedStartCalibration();
        s.script.Answer(kAnswerYes);
        s.page->OnBnClickedStartCalibration();
        s.simPort.ClearWritten();
        s.page->OnBnClickedClose();
        // Close ends the window with the OK code, closes the port and disconnects.
        EXPECT_TRUE(s.page->IsEnded());
        EXPECT_EQ(s.page->EndCode(), kIdOk);
        std::vector<std::string> expected = {"===", "<BREAK>"};
        expected.insert(expected.end(), c.restore.begin(), c.restore.end());
        EXPECT_EQ(s.simPort.Writes(), expected);
        EXPECT_FALSE(s.simPort.IsOpen());
        EXPECT_FALSE(s.page->IsConnected());
        if (!c.restore.empty()) {
            EXPECT_EQ(s.instrument.Si(), 11);
            EXPECT_EQ(s.instrument.Sf(), 11);
        }
    }
}

TEST(CompassPage, EscapeAndTheCloseBoxDoNotEndTheWindow) {
    CompassSession s;
    // Cancel, as Escape or the close box sends it, leaves the window open. Only the Close button
    // ends it, whatever notification code it carries.
    s.page->OnCommand(kIdCancel, kNotifyClicked);
    EXPECT_FALSE(s.page->IsEnded());
    s.page->OnCommand(cp::kClose, 5); // any notification from Close
    EXPECT_TRUE(s.page->IsEnded());
}

TEST(CompassPage, PitchRollChoiceMovesStartAndChangesTheBands) {
    CompassSession s;
    const PixelRect start = s.page->GetItemRect(cp::kStart);
    const PixelRect close = s.page->GetItemRect(cp::kClose);
    const PixelRect factory = s.page->GetItemRect(cp::kFactoryDefault);

    // Yes moves Start onto Factory Default's left edge at the same height and width, shows four
    // chart rows and shows the pitch controls.
    ASSERT_TRUE(s.page->ClickItem(cp::kYes));
    PixelRect moved = s.page->GetItemRect(cp::kStart);
    EXPECT_EQ(moved.left, factory.left);
    EXPECT_EQ(moved.top, start.top);
    EXPECT_EQ(moved.Width(), start.Width());
    EXPECT_EQ(s.page->Chart().DisplayedRows(), 4u);
    EXPECT_TRUE(s.page->IsItemVisible(cp::kEndThisCycle));
    EXPECT_TRUE(s.page->IsItemVisible(cp::kPitchLabel));
    EXPECT_EQ(s.page->GetItemText(cp::kInstructions), LoadLocalizedString(35099));

    ASSERT_TRUE(s.page->ClickItem(cp::kNo));
    moved = s.page->GetItemRect(cp::kStart);
    // No centres Start under Close: its left edge is Close's centre minus half of Start's width,
    // both halves in integer division.
    EXPECT_EQ(moved.left, close.left + close.Width() / 2 - start.Width() / 2);
    EXPECT_EQ(moved.Width(), start.Width());
    EXPECT_EQ(s.page->Chart().DisplayedRows(), 1u);
    EXPECT_FALSE(s.page->IsItemVisible(cp::kEndThisCycle));
    EXPECT_FALSE(s.page->IsItemVisible(cp::kPitchLabel));
    EXPECT_EQ(s.page->GetItemText(cp::kInstructions), LoadLocalizedString(35074));
}

TEST(CompassPage, StreamDebugDecidesTheFileFlag) {
    struct Case {
        std::optional<uint32_t> value;
        bool fileFlag;
    };
    // The third constructor argument is the StreamDebug value. An absent value or 1 sets the file
    // flag, and 0 clears it.
    for (const Case& c : {Case{std::nullopt, true}, Case{0u, false}, Case{1u, true}}) {
        CompassSession s({}, nullptr, c.value);
        EXPECT_EQ(s.page->FileFlag(), c.fileFlag);
        s.page->OnBnClickedStartCalibration();
        ASSERT_TRUE(s.RunCycles(2));
        s.script.Answer(kAnswerYes);
        s.page->OnBnClickedStartCalibration();
        // After a run stopped with Yes, the scratch area holds StreamOLD.CMP only when the flag is
        // set.
        EXPECT_EQ(s.scratch.Has("StreamOLD.CMP"), c.fileFlag);
    }
}

} // namespace
