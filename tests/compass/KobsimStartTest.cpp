// Start of the calibration window on kobsim through the real serial port, in real time: it
// reaches sampling without any wait running out its time limit, and the window keeps painting
// meanwhile.
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "KobsimProcess.h"
#include "WindowProbe.h"
#include "compass/CompassSession.h"
#include "serial/SerialPort.h"

using namespace azimbra;
using namespace azimbra::test;

namespace {

constexpr int kCom = 59;

// Forwards to the serial port and keeps, for every wait for a terminator, whether it came.
class CWaitRecorder : public CFaultPort {
public:
    explicit CWaitRecorder(IPort& inner) : CFaultPort(inner) {}
    struct Wait {
        std::string terminator;
        uint32_t limitMs;
        bool found;
        double ms;
    };
    int32_t WaitForString(const char* t, uint32_t l, uint32_t* c, uint8_t** b,
                          uint8_t* f) override {
        return Record(t, l, f, [&] { return CFaultPort::WaitForString(t, l, c, b, f); });
    }
    int32_t ReadUntil(const char* t, uint32_t l, uint32_t* c, uint8_t** b, uint8_t* f) override {
        return Record(t, l, f, [&] { return CFaultPort::ReadUntil(t, l, c, b, f); });
    }
    std::vector<Wait> Waits() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waits;
    }

private:
    template <class F> int32_t Record(const char* t, uint32_t limit, uint8_t* found, F call) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t rc = call();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waits.push_back(Wait{t ? t : "", limit, found && *found != 0, ms});
        return rc;
    }

    mutable std::mutex m_mutex;
    std::vector<Wait> m_waits;
};

TEST(KobsimStart, ReachesSamplingWithoutAWaitRunningOutAndKeepsPainting) {
    KobsimProcess sim(kCom, {"--model", "FLUVANTA", "--simple"});
    ASSERT_TRUE(sim.Ready());
    InitGui();
    CUiScript script;
    ScratchDirectory scratch;
    CSerialPort serial;
    ConfigureKobsimPort(serial, kCom, 38400);
    CWaitRecorder port(serial);
    {
        CCompassPage page([] { return std::optional<uint32_t>(0); });
        page.SetPort(&port);
        ASSERT_TRUE(page.Create());
        page.Show();

        // Something on the screen asks for a repaint every 10 ms (another window moved over
        // this one, say): the gaps between paints show how long the window would look hung.
        PaintCounter paints(page);
        QTimer damage;
        QObject::connect(&damage, &QTimer::timeout,
                         [&] { static_cast<QWidget*>(page.NativeWindow())->update(); });
        damage.start(10);
        QCoreApplication::processEvents();
        paints.Restart();
        const int paintsBefore = paints.Count();
        const auto start = std::chrono::steady_clock::now();
        page.OnBnClickedStartCalibration();
        const double startMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const double longestGap = paints.LongestGapMs();
        const int paintsDuring = paints.Count() - paintsBefore;
        damage.stop();
        // Only Start's own waits: the sampling thread's reads follow.
        const std::vector<CWaitRecorder::Wait> waits = port.Waits();

        ASSERT_TRUE(page.HasSamplingThread()) << "Start did not reach sampling";
        ASSERT_TRUE(WaitUntil([&] {
            return page.GetItemText(compass_page::kHeadingReadout).find(u"\u00B0") !=
                   std::u16string::npos;
        }));
        const double firstSampleMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("Start on kobsim: %.0f ms to sampling, %.0f ms to the first readout; "
                    "%d paints, longest gap between paints %.1f ms\n",
                    startMs, firstSampleMs, paintsDuring, longestGap);
        int terminated = 0;
        for (const CWaitRecorder::Wait& w : waits) {
            // Reads without a terminator last until the line is quiet: that is their purpose.
            if (w.terminator.empty())
                continue;
            ++terminated;
            std::printf("  wait for \"%s\" (limit %u ms): %s after %.0f ms\n",
                        w.terminator.c_str(), w.limitMs, w.found ? "found" : "NOT found", w.ms);
            EXPECT_TRUE(w.found) << "the wait for \"" << w.terminator << "\" ran out its "
                                 << w.limitMs << " ms";
        }
        EXPECT_GT(terminated, 0);
        EXPECT_GT(paintsDuring, 0) << "the window did not paint during Start";
        EXPECT_TRUE(script.MessageBoxes().empty());

        script.Answer(kAnswerYes);
        page.OnBnClickedStartCalibration();
        page.OnBnClickedClose();
    }
    serial.Shutdown();
}

} // namespace
