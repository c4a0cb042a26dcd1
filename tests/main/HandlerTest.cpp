// The compass handler on the simulated instrument: every detection outcome with its message, the
// main window while detection runs, and the calibration window for the supported compass.
#include "FaultPort.h"
#include "WindowProbe.h"
#include "app/CompassHandler.h"
#include "app/MainDlg.h"
#include "app/MainTemplates.h"
#include "link/Detection.h"
#include "main/MainFixture.h"
#include "text/StringIds.h"
#include "text/Strings.h"
#include "ui/CompassPage.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

using HandlerTest = MainFixture;

// Each case sets the simulator's compass code, model, SZ answer and silence, and expects one error
// box, no calibration window and no results.
TEST_F(HandlerTest, EachDetectionOutcomeGetsItsMessage) {
    struct Case {
        const char* name;
        int code;
        const char* model;
        bool noSz;
        bool silent;
        int detection;
        std::u16string text;
    };
    // With no compass code answered, the model decides: MARSHLET is reported unsupported while
    // Canalmite gives the no-compass message.
    const Case cases[] = {
        {"code 0", 0, "FLUVANTA", false, false, kDetectNoCompass, u"No compass detected!"},
        {"code 1", 1, "FLUVANTA", false, false, kDetectOtherCode1, u"Unsupported compass type"},
        {"code 3", 3, "ESTRAL", false, false, kDetectOtherCode3, u"Unsupported compass type"},
        {"no code, other model", 2, "MARSHLET", true, false, kDetectUnsupported,
         u"Unsupported compass type"},
        {"no code, canalmite", 2, "Canalmite", true, false, kDetectNoCompass,
         u"No compass detected!"},
        // The port opened: the message says the instrument is silent, not the port missing.
        {"silent", 2, "FLUVANTA", false, true, kDetectNoAnswer, LoadLocalizedString(37106)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimConfig config;
        config.compassCode = c.code;
        config.model = c.model;
        config.faults.noSzAnswer = c.noSz;
        config.faults.silent = c.silent;
        SimulatedInstrument sim(config);
        // Counts the boxes already shown so only the box from this run is checked.
        const size_t before = script.MessageBoxes().size();
        // Queues an OK answer for the error box the run is expected to show.
        script.Answer(kAnswerOk);
        CCompassHandler handler(sim.port, nullptr, 0);
        bool pageShown = false;
        // The page driver closes any window at once; pageShown then shows whether a window would
        // have opened, and none should.
        handler.SetPageDriver([&](CCompassPage& page) {
            pageShown = true;
            page.OnBnClickedClose();
        });
        std::vector<ResultItem> results;
        handler.Calibrate(true, results);
        EXPECT_EQ(handler.LastDetection(), c.detection);
        EXPECT_FALSE(pageShown);
        EXPECT_FALSE(handler.PageRan());
        EXPECT_TRUE(results.empty());
        const std::vector<MessageBoxRecord> boxes = script.MessageBoxes();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back().text, c.text);
        EXPECT_EQ(boxes.back().caption, u"Communications Error");
        EXPECT_EQ(boxes.back().icon, MsgIcon::Error);
    }
}

// Detection of the supported compass opens the calibration window on the same port, and closing it
// unused adds no results.
TEST_F(HandlerTest, TheSupportedCompassOpensTheCalibrationWindowOnTheSamePort) {
    SimulatedInstrument sim;
    CCompassHandler handler(sim.port, nullptr, 0);
    IPort* portOfWindow = nullptr;
    bool shown = false;
    handler.SetPageDriver([&](CCompassPage& page) {
        // Records whether the window was created and still open when the driver ran.
        shown = page.IsCreated() && !page.IsEnded();
        // The window opens the port itself on Start; it is closed until then.
        portOfWindow = sim.port.IsOpen() ? nullptr : &sim.port;
        page.OnBnClickedClose();
    });
    // An entry from an earlier run, used to check that the list is neither cleared nor extended.
    std::vector<ResultItem> results{ResultItem{kResultCalibration, u"earlier\r\n", u"kept"}};
    handler.Calibrate(true, results);
    EXPECT_EQ(handler.LastDetection(), kDetectKob);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(handler.PageRan());
    EXPECT_FALSE(handler.Stored());
    EXPECT_EQ(portOfWindow, &sim.port);
    // Nothing calibrated: the caller's list keeps what it had and gains nothing.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, u"kept");
    EXPECT_TRUE(script.MessageBoxes().empty());
}

} // namespace

namespace {

// While detection writes to the port, the main window must show the detecting status and a wait
// cursor, keep painting, and drop a click on Close.
TEST_F(HandlerTest, DetectionKeepsTheMainWindowPaintingShowsItAndDropsInput) {
    SimConfig config;
    config.compassCode = 0; // "No compass detected!": the run ends with one box
    SimulatedInstrument sim(config);
    // The fault port wraps the simulator's port so beforeWrite runs before each write reaches it.
    CFaultPort port(sim.port);
    CMainDlg dialog(port);
    ASSERT_TRUE(dialog.Create());
    dialog.Show();
    PaintCounter paints(dialog);
    const std::u16string calibrate = dialog.GetItemText(main_dlg::kCalibrate);
    QPushButton* close = ButtonWithText(dialog, dialog.GetItemText(main_dlg::kClose));
    ASSERT_NE(close, nullptr);

    std::u16string status;
    bool waitCursor = false, repainted = false;
    // Acts only on the "SZ?\r" write, which happens during detection; every other write passes
    // through with kS_OK.
    port.beforeWrite = [&](const std::string& bytes) -> int32_t {
        if (bytes != "SZ?\r")
            return kS_OK;
        int before = 0;
        // Runs on the GUI thread: reads the status text, cursor and paint count there, then asks
        // the window to repaint.
        SendToGui([&] {
            status = dialog.GetItemText(main_dlg::kCalibrate);
            waitCursor = WaitCursorShown();
            before = paints.Count();
            static_cast<QWidget*>(dialog.NativeWindow())->update();
        });
        // Waits off the GUI thread until the paint count grows, which shows the window painted
        // while detection was still running.
        repainted = WaitBesideGui([&] { return paints.Count() > before; });
        // Posts a double click on Close in the middle of detection; the test expects it to be
        // dropped.
        PostDoubleClick(close);
        return kS_OK;
    };
    script.Answer(kAnswerOk);
    dialog.OnCalibrate();
    // Handles any events still queued after OnCalibrate returns, so a click left pending would end
    // the dialog and fail the check below.
    QCoreApplication::processEvents();

    EXPECT_EQ(status, LoadLocalizedString(ids::kDetecting));
    EXPECT_TRUE(waitCursor);
    EXPECT_TRUE(repainted) << "the main window did not paint during detection";
    EXPECT_FALSE(dialog.IsEnded()) << "a click on Close during detection was acted on";
    // After detection the Calibrate button's text is back to what it was before the run.
    EXPECT_EQ(dialog.GetItemText(main_dlg::kCalibrate), calibrate);
    const auto boxes = script.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"No compass detected!");
}

} // namespace
