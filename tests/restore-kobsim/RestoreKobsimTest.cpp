// kobsim in real time, one session: calibrate, calibrate again level only, restore the first, and
// restore with the store refused and with the read-back differing. kobsim's own STATE and TRUTH
// lines show what the instrument holds after each step.
#include <cstdio>
#include <string>
#include <vector>

#include "KobsimProcess.h"
#include "restore-e2e/CalibrationRuns.h"
#include "serial/SerialPort.h"
#include "text/StringIds.h"
#include "text/Text.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

constexpr int kCom = 56;
// Real time: a pitched run of kobsim's operator takes minutes; the limits only stop a hung one.
constexpr uint32_t kRunLimitMs = 480000;

// The rest of kobsim's line that starts with `prefix`, once it has printed it.
std::string LineAfter(KobsimProcess& sim, const std::string& prefix) {
    for (int i = 0; i < 3000; ++i) {
        const std::string out = sim.Output();
        const size_t at = out.find(prefix);
        const size_t end = at == std::string::npos ? at : out.find('\n', at);
        if (end != std::string::npos)
            return out.substr(at + prefix.size(), end - at - prefix.size());
        SleepMs(10);
    }
    return "(kobsim printed no line " + prefix + ")";
}

std::string Values(const std::string& stateLine) {
    return stateLine.substr(0, stateLine.find(" (the same as"));
}

bool Told(const CUiScript& script, const std::u16string& text) {
    for (const MessageBoxRecord& box : script.MessageBoxes())
        if (box.text.find(text) != std::u16string::npos)
            return true;
    return false;
}

TEST(RestoreOnKobsim, TheFirstCalibrationComesBackAndFailedStoresLeaveWhatWasThere) {
    KobsimProcess sim(kCom, {"--commands", "--seconds", "1500"});
    ASSERT_TRUE(sim.Ready());
    InitGui();
    CUiScript script;
    script.AnswerWith(YesToAll);
    ScratchDirectory scratch;
    CSerialPort port;
    ConfigureKobsimPort(port, kCom, 115200);
    const std::string atStart = LineAfter(sim, "STATE at start: ");
    {
        CCompassPage page([] { return std::optional<uint32_t>(); });
        page.SetPort(&port);
        ASSERT_TRUE(page.Create());
        page.Show();

        ASSERT_TRUE(CalibrateToTheEnd(page, true, kRunLimitMs));
        const std::string first = LineAfter(sim, "STATE store 1: ");
        const std::string firstTruth = LineAfter(sim, "TRUTH store 1: ");

        ASSERT_TRUE(sim.Command("pitches 0"));
        ASSERT_TRUE(CalibrateToTheEnd(page, false, kRunLimitMs));
        const std::string bad = LineAfter(sim, "STATE store 2: ");
        const std::string badTruth = LineAfter(sim, "TRUTH store 2: ");
        ASSERT_NE(Values(bad), Values(first));

        const std::string older = (scratch.Path() / "CalibrationOLDER.CAL").string();
        EXPECT_EQ(page.RestoreCalibrationFromFile(older, true), RestoreOutcome::Restored);
        const std::string restored = LineAfter(sim, "STATE store 3: ");
        const std::string restoredTruth = LineAfter(sim, "TRUTH store 3: ");
        EXPECT_EQ(restored, Values(first) + " (the same as at store 1)");
        EXPECT_EQ(restoredTruth, firstTruth);

        // The store refused: no store at all, and the message says the previous one is kept.
        ASSERT_TRUE(sim.Command("fault nak-store on"));
        LineAfter(sim, "COMMAND fault nak-store on: ");
        EXPECT_EQ(page.RestoreCalibrationFromFile(older, false), RestoreOutcome::Failed);
        EXPECT_TRUE(Told(script, u"FAILED TO STORE!! [1,1,0,0,1,2]\n\n" +
                                     LoadLocalizedString(ids::kPreviousCalibrationKept)));
        ASSERT_TRUE(sim.Command("fault nak-store off"));
        LineAfter(sim, "COMMAND fault nak-store off: ");
        EXPECT_EQ(sim.Output().find("STATE store 4"), std::string::npos) << sim.Output();

        // The read-back differs: the bad one was stored, so the first is put back and stored
        // again; the instrument cannot confirm it, and the message does not claim it.
        ASSERT_TRUE(sim.Command("fault readback-differs on"));
        LineAfter(sim, "COMMAND fault readback-differs on: ");
        EXPECT_EQ(page.RestoreCalibrationFromFile(older, false), RestoreOutcome::Failed);
        EXPECT_TRUE(Told(script, u"FAILED TO STORE!! [1,1,1,0,0,2]\n\n" +
                                     LoadLocalizedString(ids::kCalibrationUnconfirmed)));
        EXPECT_EQ(LineAfter(sim, "STATE store 4: "), Values(bad) + " (the same as at store 2)");
        EXPECT_EQ(LineAfter(sim, "STATE store 5: "), Values(first) + " (the same as at store 1)");
        EXPECT_EQ(LineAfter(sim, "TRUTH store 5: "), firstTruth);
        page.OnBnClickedClose();
        std::printf("first %s\nlevel only %s\n", firstTruth.c_str(), badTruth.c_str());
    }
    port.Shutdown();
    sim.Stop();
    const std::string out = sim.Output();
    std::printf("%s", out.substr(out.find("STATE")).c_str());
    EXPECT_EQ(LineAfter(sim, "STATE at exit: "), atStart);
    EXPECT_EQ(LineAfter(sim, "TRUTH after: "), LineAfter(sim, "TRUTH store 1: "));
    EXPECT_EQ(script.Unexpected(), 0);
}

} // namespace
