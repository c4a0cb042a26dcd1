// Soak run: twenty whole calibrations in a row in one process, each through the calibration
// window on the simulated instrument on virtual time, printing the resident set size as it goes.
// Built by scripts/soak.sh with AddressSanitizer, whose leak check runs when the process ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "PhysicalInstrument.h"
#include "compass/CompassSession.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "sim/Physics.h"

namespace azimbra {
namespace {

// Reads Linux's /proc/self/status and parses the number after the six characters of "VmRSS:",
// which the kernel gives in kB; strtol skips the padding spaces. Returns -1 when the file cannot
// be read or has no such line.
long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

int Runs() {
    const char* text = std::getenv("AZIMBRA_SOAK_RUNS");
    // An unset variable gives 20, and so does a text atoi reads as zero or less, such as "abc" or
    // "-3".
    const int runs = text ? std::atoi(text) : 20;
    return runs > 0 ? runs : 20;
}

PhysicsConfig Iron(int run) {
    PhysicsConfig pc;
    const double soft[9] = {1.03, 0.02, -0.01, 0.01, 0.98, 0.015, -0.02, 0.01, 1.01};
    std::copy(soft, soft + 9, pc.softIron);
    pc.hardIron[0] = 0.02, pc.hardIron[1] = -0.015, pc.hardIron[2] = 0.01;
    pc.magNoise = 1.0;
    pc.accelNoise = 0.0003;
    // Every run gets the same iron distortion but its own noise, since the seed is run + 1 and is
    // never 0.
    pc.seed = static_cast<uint32_t>(run + 1);
    return pc;
}

OperatorConfig PitchedTurns(int run) {
    OperatorConfig op;
    op.turnRate = 6.0;
    op.wobble = 1.5;
    op.pitches = {-35.0, -10.0, 10.0, 35.0};
    // Each run starts 17 degrees further round, e.g. run 3 at 51 degrees.
    op.startHeading = 17.0 * run;
    return op;
}

TEST(Soak, WholeCalibrationsInARow) {
    const int runs = Runs();
    // Taken before the first run, so the last line shows the start figure next to the growth
    // measured after run 1.
    const long start = RssKb();
    long afterFirst = 0;
    std::printf("soak: %d whole calibrations; VmRSS at start %ld kB\n", runs, start);
    for (int run = 0; run < runs; ++run) {
        CPhysics physics(Iron(run), COperator(PitchedTurns(run)));
        // The physics and the session exist only within one iteration, so every run builds and
        // tears down a whole set, which the RSS figures and the leak check at exit then cover.
        test::CompassSession s({}, &physics);
        if (!test::InstallFactoryRecord(s.simPort, physics)) {
            std::printf("soak: run %d: the factory record could not be installed\n", run + 1);
            // Ends the whole process with status 1, not just this test, so no later run starts.
            std::exit(1);
        }
        // Every message box of the run is answered: Yes where it offers Yes and No, OK for any
        // other kind.
        s.script.AnswerWith([](const MessageBoxRecord& box) {
            return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
        });
        ASSERT_TRUE(s.page->ClickItem(test::cp::kYes));
        s.page->OnBnClickedStartCalibration();
        // The run counts as over only when the step has concluded and sampling has stopped as
        // well.
        ASSERT_TRUE(test::WaitUntil(
            [&] { return s.page->Step().Concluded() && s.page->SamplingStopped(); }, 600000))
            << "run " << run << " did not conclude";
        ServeGuiCalls();
        ASSERT_EQ(s.page->CalibrationState(), kCalStateStored) << "run " << run;
        ASSERT_EQ(s.page->Results().size(), 2u) << "run " << run;
        ASSERT_TRUE(s.scratch.Has("CalibrationOLD.CAL"));
        ASSERT_TRUE(s.scratch.Has("StreamOLD.CMP"));
        const long now = RssKb();
        if (run == 0)
            afterFirst = now;
        std::printf("soak: run %2d concluded, VmRSS %ld kB\n", run + 1, now);
        // Flushed per run so the progress is visible even if a later run ends the process.
        std::fflush(stdout);
    }
    const long end = RssKb();
    std::printf("soak: VmRSS start %ld kB, after run 1 %ld kB, end %ld kB (growth after run 1: "
                "%ld kB)\n",
                start, afterFirst, end, end - afterFirst);
}

} // namespace
} // namespace azimbra
