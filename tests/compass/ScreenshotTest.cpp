// Screenshots of the calibration window written into the build tree to be looked at: idle, one
// band and four bands in the middle of a run, and the moment a calibration concludes.
#include <QImage>

#include "PhysicalInstrument.h"
#include "WindowProbe.h"
#include "compass/CompassSession.h"
#include "sim/Physics.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

void Save(CCompassPage& page, const char* name) {
    EXPECT_TRUE(SaveShot(page, name)) << name;
}

TEST(CompassScreenshots, IdleAndMidRun) {
    {
        CompassSession s;
        Save(*s.page, "compass-idle.png");
    }
    {
        CSimpleSampleSource turning; // six degrees a second
        CHoldAfter halfTurn(turning, 30.0);
        CompassSession s({}, &halfTurn);
        s.page->OnBnClickedStartCalibration();
        ASSERT_TRUE(s.RunCycles(60)); // past the half turn, where the instrument stays
        Save(*s.page, "compass-one-band.png");
        s.script.Answer(kAnswerYes);
        s.page->OnBnClickedStartCalibration();
    }
    {
        CPhysics physics(PhysicsConfig{}, COperator(PitchedTurns()));
        CHoldAfter midRun(physics, 150.0); // two pitches done, the third begun
        CompassSession s({}, &midRun);
        ASSERT_TRUE(s.page->ClickItem(cp::kYes));
        s.page->OnBnClickedStartCalibration();
        ASSERT_TRUE(s.RunCycles(260));
        Save(*s.page, "compass-four-bands.png");
        s.script.Answer(kAnswerYes);
        s.page->OnBnClickedStartCalibration();
    }
}

TEST(CompassScreenshots, Completion) {
    CPhysics physics(MildIron(), COperator(PitchedTurns()));
    CompassSession s({}, &physics);
    ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
    bool shot = false;
    s.script.AnswerWith([&](const MessageBoxRecord& box) {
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
