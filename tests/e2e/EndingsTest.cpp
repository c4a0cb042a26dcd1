// How a run leaves the instrument, however it ends: the module's output selection, its si/sf
// settings, and the field calibration in force and stored, after every ending and every store
// fault, on the simulated instrument with the physics behind it.
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>

#include "PhysicalInstrument.h"
#include "compass/CompassSession.h"
#include "gui/Termination.h"
#include "sim/Physics.h"
#include "text/Text.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

enum class Ending { Completed, Stop, CloseWhileSampling, Signal, DeviceLostThenStartAndClose };
enum class Holds { Previous, New };

bool SameFieldCal(const KobCalData& a, const float* matrix, const float* offset) {
    return std::memcmp(a.fieldMag.matrix, matrix, 36) == 0 &&
           std::memcmp(a.fieldMag.offset, offset, 12) == 0;
}

TEST(Endings, TheInstrumentIsLeftAsItWasFound) {
    struct Case {
        const char* name;
        Ending ending;
        std::function<void(SimFaults&)> storeFault; // switched on when verification begins
        Holds holds;                                // in force and stored at the end
        uint32_t holdsTextId;                       // what the store failure says (0: none)
    };
    const Case cases[] = {
        {"completed", Ending::Completed, nullptr, Holds::New, 0},
        {"Stop while sampling", Ending::Stop, nullptr, Holds::Previous, 0},
        {"Close while sampling (an unattended time limit)", Ending::CloseWhileSampling, nullptr,
         Holds::Previous, 0},
        {"SIGTERM while sampling (a host program ends the run)", Ending::Signal, nullptr,
         Holds::Previous, 0},
        {"device lost, back, Start, Close", Ending::DeviceLostThenStartAndClose, nullptr,
         Holds::Previous, 0},
        {"store: write refused", Ending::Completed, [](SimFaults& f) { f.nakOnSet = true; },
         Holds::Previous, 37003},
        {"store: store refused", Ending::Completed, [](SimFaults& f) { f.nakOnStore = true; },
         Holds::Previous, 37003},
        {"store: noisy acknowledgements", Ending::Completed,
         [](SimFaults& f) { f.garbageBeforeFrames = 2; }, Holds::Previous, 37003},
        {"store: read-back always differs", Ending::Completed,
         [](SimFaults& f) { f.readBackDiffers = true; }, Holds::Previous, 37004},
        {"store: one corrupt read-back", Ending::Completed,
         [](SimFaults& f) { f.corruptReadBacks = 1; }, Holds::New, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPhysics physics(MildIron(), COperator(PitchedTurns()));
        // A run ended early stays within its first pitch band however long the test takes to end
        // it: on virtual time the run would otherwise go on as fast as the processor allows.
        CHoldAfter firstBand(physics, 30.0);
        CompassSession s({}, c.ending == Ending::Completed ? static_cast<ISampleSource*>(&physics)
                                                           : &firstBand);
        ASSERT_TRUE(InstallFactoryRecord(s.simPort, physics));
        const KobCalData previous = s.instrument.StoredCalibration();
        const KobElementMasks found = s.instrument.Selection();
        const int si = s.instrument.Si(), sf = s.instrument.Sf();

        std::u16string failureBox;
        s.script.AnswerWith([&](const MessageBoxRecord& box) {
            if (box.text == LoadLocalizedString(35092) && c.storeFault)
                c.storeFault(s.instrument.Config().faults);
            if (box.text.rfind(u"FAILED TO STORE!!", 0) == 0)
                failureBox = box.text;
            return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
        });
        ASSERT_TRUE(s.page->ClickItem(cp::kYes));
        s.page->OnBnClickedStartCalibration();
        ASSERT_TRUE(s.page->HasSamplingThread());

        switch (c.ending) {
        case Ending::Completed:
            ASSERT_TRUE(WaitUntil(
                [&] { return s.page->Step().Concluded() && s.page->SamplingStopped(); }, 300000));
            break;
        case Ending::Stop:
            ASSERT_TRUE(s.RunCycles(5));
            s.page->OnBnClickedStartCalibration(); // Stop; the question is answered Yes
            break;
        case Ending::CloseWhileSampling:
            ASSERT_TRUE(s.RunCycles(5));
            break;
        case Ending::Signal:
            ASSERT_TRUE(s.RunCycles(5));
            WatchTerminationSignals();
            std::raise(SIGTERM);
            // The window ends itself, as its Close would.
            ASSERT_TRUE(WaitUntil([&] { return s.page->IsEnded(); }));
            ClearTerminationRequest();
            break;
        case Ending::DeviceLostThenStartAndClose:
            ASSERT_TRUE(s.RunCycles(5));
            s.simPort.Unplug();
            ASSERT_TRUE(WaitUntil([&] { return !s.page->IsConnected(); }));
            s.simPort.Replug();
            s.page->OnBnClickedStartCalibration();
            ASSERT_TRUE(s.RunCycles(3));
            break;
        }
        ServeGuiCalls();
        if (!s.page->IsEnded())
            s.page->OnBnClickedClose();

        EXPECT_EQ(s.instrument.CurrentMode(), CSimInstrument::Mode::Command);
        EXPECT_EQ(s.instrument.Selection().mask1, found.mask1);
        EXPECT_EQ(s.instrument.Selection().mask2, found.mask2);
        EXPECT_EQ(s.instrument.Si(), si);
        EXPECT_EQ(s.instrument.Sf(), sf);
        const KobCalData& inForce = s.instrument.CalibrationInForce();
        const KobCalData& stored = s.instrument.StoredCalibration();
        if (c.holds == Holds::Previous) {
            EXPECT_TRUE(SameFieldCal(inForce, previous.fieldMag.matrix, previous.fieldMag.offset));
            EXPECT_TRUE(SameFieldCal(stored, previous.fieldMag.matrix, previous.fieldMag.offset));
            EXPECT_NE(s.page->CalibrationState(), kCalStateStored);
        } else {
            const EngineOutputs& fit = s.page->Step().Outputs();
            EXPECT_TRUE(SameFieldCal(inForce, fit.C, fit.o));
            EXPECT_TRUE(SameFieldCal(stored, fit.C, fit.o));
            EXPECT_EQ(s.page->CalibrationState(), kCalStateStored);
        }
        if (c.holdsTextId != 0) {
            const std::u16string holds = LoadLocalizedString(c.holdsTextId);
            EXPECT_NE(failureBox.find(holds), std::u16string::npos) << Utf16ToUtf8(failureBox);
            for (const ResultItem& item : s.page->Results())
                EXPECT_NE(item.text.find(holds), std::u16string::npos);
        } else {
            EXPECT_TRUE(failureBox.empty()) << Utf16ToUtf8(failureBox);
        }
    }
}

} // namespace

namespace {

OperatorConfig LevelTurns() {
    OperatorConfig op = PitchedTurns();
    op.pitches = {0.0};
    return op;
}

struct LevelRun {
    bool asked = false, stored = false, noteShown = false;
    int questionDefault = 0; // the button Enter presses in the rotation question
    RotationCheck check;
};

// A level-turn run in the window.
LevelRun RunLevel(const PhysicsConfig& physicsConfig) {
    LevelRun out;
    CPhysics physics(physicsConfig, COperator(LevelTurns()));
    CompassSession s({}, &physics);
    if (!InstallFactoryRecord(s.simPort, physics))
        return out;
    const KobCalData previous = s.instrument.StoredCalibration();
    const std::u16string question = LoadLocalizedString(37000);
    const std::u16string note = LoadLocalizedString(37001);
    const std::u16string questionStart = question.substr(0, question.find(u"%s"));
    s.script.AnswerWith([&](const MessageBoxRecord& box) {
        if (box.text.rfind(questionStart, 0) == 0) {
            out.asked = true;
            out.questionDefault = box.defaultAnswer;
        }
        out.noteShown = out.noteShown || box.text.find(note) != std::u16string::npos;
        // As the unattended run answers: No to every question.
        return box.buttons == MsgButtons::YesNo ? kAnswerNo : kAnswerOk;
    });
    s.page->OnBnClickedStartCalibration();
    EXPECT_TRUE(
        WaitUntil([&] { return s.page->Step().Concluded() && s.page->SamplingStopped(); }, 300000));
    ServeGuiCalls();
    out.check = CheckRotation(s.page->Step().Outputs().evaluation);
    out.stored = !SameFieldCal(s.instrument.StoredCalibration(), previous.fieldMag.matrix,
                               previous.fieldMag.offset);
    s.page->OnBnClickedClose();
    return out;
}

TEST(Endings, LevelTurnsNeverStoreAnUnobservedRotationWithoutTheQuestion) {
    // Gauss, mild iron: a small rotation; stored, with the note that the tilted error and a
    // constant offset were not measured.
    const LevelRun gauss = RunLevel(MildIron());
    EXPECT_TRUE(gauss.check.levelOnly);
    EXPECT_LE(std::fabs(gauss.check.rotation), kRotationLimit);
    EXPECT_FALSE(gauss.asked);
    EXPECT_TRUE(gauss.noteShown);
    EXPECT_TRUE(gauss.stored);

    // Microtesla, strong iron: the regulariser leaves rotations of degrees. Whenever one is
    // above the limit the question comes, and the unattended No stores nothing.
    int above = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        PhysicsConfig pc = MildIron();
        pc.unit = FieldUnit::MicroTesla;
        pc.seed = seed;
        const double strong[9] = {1.25, 0.12, -0.06, -0.04, 0.82, 0.09, 0.10, -0.05, 1.10};
        std::copy(strong, strong + 9, pc.softIron);
        pc.hardIron[0] = 0.09, pc.hardIron[1] = -0.07, pc.hardIron[2] = 0.05;
        pc.magNoise = 5;
        const LevelRun run = RunLevel(pc);
        EXPECT_TRUE(run.check.levelOnly);
        const bool large = std::fabs(run.check.rotation) > kRotationLimit;
        above += large ? 1 : 0;
        EXPECT_EQ(run.asked, large);
        if (run.asked) {
            EXPECT_EQ(run.questionDefault, kAnswerNo) << "Enter must not store it";
        }
        EXPECT_EQ(run.stored, !large);
        EXPECT_EQ(run.noteShown, !large); // the question says it, once
    }
    EXPECT_GT(above, 0) << "no run needed the question: the case shows nothing";
}

} // namespace
