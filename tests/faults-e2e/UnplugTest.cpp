// A USB adapter pulled out while the window samples: the operator is told once, sampling stops,
// the port is closed, the window is idle, and Start works again once the adapter is back.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "compass/CompassSession.h"
#include "link/DiagnosticStream.h"
#include "main/MainFixture.h"
#include "serial/SerialPort.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

const std::u16string kLost = u"The connection to the instrument was lost. Check the cable or USB "
                             u"adapter, then press Start Calibration again.";

int AnswerYes(const MessageBoxRecord& box) {
    return box.buttons == MsgButtons::YesNo ? kAnswerYes : kAnswerOk;
}

bool Idle(const CompassSession& s) {
    return s.page->GetItemText(cp::kStart) == LoadLocalizedString(35075) &&
           s.page->IsItemEnabled(cp::kClose) && !s.page->IsItemEnabled(cp::kEndThisCycle);
}

TEST(Unplug, WhileSamplingTellsOnceClosesThePortAndStartWorksAgainAfterReplug) {
    CompassSession s;
    s.script.AnswerWith(AnswerYes);
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.Sampling());
    ASSERT_TRUE(s.RunCycles(3));

    s.simPort.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !s.page->IsConnected(); }));
    // The window shows the loss only after the thread has left its loop and been joined: no
    // cycle can follow, however long anyone waited.
    const uint32_t cyclesAtStop = s.page->SamplingCycles();
    ServeGuiCalls();

    EXPECT_EQ(s.page->SamplingCycles(), cyclesAtStop);
    EXPECT_FALSE(s.page->HasSamplingThread());
    EXPECT_TRUE(s.page->SamplingStopped());
    EXPECT_FALSE(s.simPort.IsOpen());
    EXPECT_TRUE(Idle(s));
    std::vector<MessageBoxRecord> boxes = s.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kLost);
    EXPECT_EQ(boxes[0].caption, u"Communications Error");
    EXPECT_EQ(boxes[0].icon, MsgIcon::Error);
    // The stream file of the cut-short run is whole.
    StreamContents stream;
    std::string error;
    EXPECT_TRUE(ReadDiagnosticStream("StreamOLD.CMP", stream, error)) << error;
    EXPECT_TRUE(stream.hasTrailer);

    // Still out: Start says the port is missing and asks nothing about stopping.
    s.page->OnBnClickedStartCalibration();
    boxes = s.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, LoadLocalizedString(35028));
    EXPECT_FALSE(s.page->HasSamplingThread());
    EXPECT_TRUE(Idle(s));

    // Back in: Start opens the port again and samples.
    s.simPort.Replug();
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.Sampling());
    EXPECT_TRUE(s.simPort.IsOpen());
    ASSERT_TRUE(s.RunCycles(3));
    s.page->OnBnClickedStartCalibration(); // Stop, confirmed
    EXPECT_FALSE(s.page->HasSamplingThread());
    EXPECT_TRUE(Idle(s));
    s.page->OnBnClickedClose();
    EXPECT_TRUE(s.page->IsEnded());
    EXPECT_FALSE(s.simPort.IsOpen());
    EXPECT_EQ(s.Boxes().size(), 3u); // the stop question
    EXPECT_EQ(s.script.Unexpected(), 0);
}

// Close pressed before the window heard of the loss: it closes the port without waiting on a
// dead line, and the late notice is not shown over a closed window.
TEST(Unplug, CloseRightAfterTheLossEndsAtOnceAndShowsNothing) {
    CompassSession s;
    s.script.AnswerWith(AnswerYes);
    s.page->OnBnClickedStartCalibration();
    ASSERT_TRUE(s.RunCycles(2));
    s.simPort.Unplug();
    const uint32_t before = TickMs();
    s.page->OnBnClickedClose();
    ServeGuiCalls();
    EXPECT_TRUE(s.page->IsEnded());
    EXPECT_FALSE(s.simPort.IsOpen());
    // The thread's last cycle (at most its 300 ms wait and a 5 s burst), but no restore sequence
    // waiting 10 s for a prompt that cannot come.
    EXPECT_LT(TickMs() - before, 10000u);
    EXPECT_TRUE(s.Boxes().empty());
}

// On a real pseudo-terminal: the far end closes (as an adapter vanishing does to its tty), the
// port reports the loss, and the sampling thread ends by itself and says so once.
class PtyUnplug : public MainFixture {};

struct LossCounter : ISamplingHost {
    void OnSamplingStarted() override {}
    void OnSample(const KobDataElements&) override {}
    void OnBadSample() override {}
    bool AllCovered() override { return false; }
    void OnAllCovered() override {}
    void CoverageCells(int32_t cells[96]) override { std::fill(cells, cells + 96, 0); }
    void OnSamplingException() override {}
    void OnDeviceLost() override { ++lost; }
    std::atomic<int> lost{0};
};

TEST_F(PtyUnplug, ClosingTheFarEndStopsTheSamplingThread) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    std::filesystem::create_directories(SettingsFolder());
    std::ofstream(SettingsFolder() + "/ComPorts.txt") << "COM7=" << slave << "\n";

    CSerialPort port;
    port.Initialize();
    SerialSettings record{};
    record.portNumber = 7;
    record.baudRate = 115200;
    record.dataBits = 8;
    ASSERT_EQ(port.Open(kSerialSettingsSize, &record, 0), kS_OK);
    EXPECT_FALSE(PortDeviceLost(port));

    LossCounter host;
    CSamplingThread thread;
    thread.Start(port, host, false, "");
    ::close(master);
    ASSERT_TRUE(WaitUntil([&] { return thread.HasLeftLoop(); }));
    thread.Join();
    EXPECT_EQ(host.lost.load(), 1);
    EXPECT_FALSE(thread.IsSampling());
    EXPECT_TRUE(port.DeviceLost());
    EXPECT_TRUE(PortDeviceLost(port));
    port.Close();
    port.Shutdown();
}

} // namespace
