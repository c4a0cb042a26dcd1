// Screenshots of the calibration window written into the build tree to be looked at: idle, one
// band and four bands in the middle of a run, and the moment a calibration concludes.
#include <QImage>

#include "compass/CompassSession.h"
#include "text/Text.h"
#include "sim/Physics.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

std::string Shot(const char* name) {
    return std::string(AZIMBRA_BINARY_DIR) + "/screenshots/" + name;
}

void Save(CCompassPage& page, const char* name) {
    ServeGuiCalls();
    std::filesystem::create_directories(std::string(AZIMBRA_BINARY_DIR) + "/screenshots");
    ASSERT_TRUE(page.SaveScreenshot(Shot(name)));
    const QImage image(QString::fromStdString(Shot(name)));
    EXPECT_FALSE(image.isNull()) << name;
}

OperatorConfig PitchedTurns() {
    OperatorConfig op;
    op.wobble = 1.5;
    op.pitches = {-35.0, -10.0, 10.0, 35.0};
    return op;
}

TEST(CompassScreenshots, IdleAndMidRun) {
    {
        CompassSession s;
        Save(*s.page, "compass-idle.png");
    }
    {
        CSimpleSampleSource turning; // six degrees a second
        CompassSession s({}, &turning);
        s.page->OnBnClickedStartCalibration();
        ASSERT_TRUE(s.RunCycles(60)); // about half a turn
        Save(*s.page, "compass-one-band.png");
        s.script.Answer(kAnswerYes);
        s.page->OnBnClickedStartCalibration();
    }
    {
        CPhysics physics(PhysicsConfig{}, COperator(PitchedTurns()));
        CompassSession s({}, &physics);
        ASSERT_TRUE(s.page->ClickItem(cp::kYes));
        s.page->OnBnClickedStartCalibration();
        ASSERT_TRUE(s.RunCycles(260)); // two pitches done, the third begun
        Save(*s.page, "compass-four-bands.png");
        s.script.Answer(kAnswerYes);
        s.page->OnBnClickedStartCalibration();
    }
}

TEST(CompassScreenshots, Completion) {
    CPhysics physics(PhysicsConfig{}, COperator(PitchedTurns()));
    CompassSession s({}, &physics);
    bool shot = false;
    s.script.AnswerWith([&](const MessageBoxRecord& box) {
        fprintf(stderr, "BOX %s\n", Utf16ToUtf8(box.text).c_str());
        if (box.buttons == MsgButtons::YesNo || box.text.rfind(u"Calibration Complete", 0) == 0) {
            if (!shot)
                Save(*s.page, "compass-completion.png");
            shot = true;
        }
        return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
    });
    ASSERT_TRUE(s.page->ClickItem(cp::kYes));
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(WaitUntil([&] { return shot; }, 300000));
    WaitUntil([&] { return s.page->SamplingStopped(); });
}

} // namespace
