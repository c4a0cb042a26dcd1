// The kobsim program on a pseudo-terminal, reached through the real serial port by COM number,
// in real time: detection and the Start exchange up to the first sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KobsimProcess.h"
#include "link/Detection.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "serial/SerialPort.h"

using namespace azimbra;
using azimbra::test::KobsimProcess;

namespace {

constexpr int kCom = 57;

class Kobsim : public KobsimProcess {
public:
    explicit Kobsim(std::vector<std::string> options) : KobsimProcess(kCom, std::move(options)) {}
};

void Configure(CSerialPort& port, int baud) {
    port.Initialize();
    SerialSettings s{};
    s.portNumber = kCom;
    s.baudRate = baud;
    s.dataBits = 8;
    port.SetSettings(kSerialSettingsSize, &s, 0);
}

} // namespace

TEST(Kobsim, DetectionCodes) {
    struct Case {
        std::vector<std::string> options;
        int result;
    };
    const Case cases[] = {
        {{"--code", "2"}, kDetectKob},
        {{"--code", "0"}, kDetectNoCompass},
        {{"--model", "CANALMITE", "--no-sz"}, kDetectNoCompass},
    };
    for (const Case& c : cases) {
        Kobsim sim(c.options);
        ASSERT_TRUE(sim.Ready());
        CSerialPort port;
        Configure(port, 19200);
        // A pty carries no line break: the second wake-up of detection must be a soft one too.
        port.Command(u"SetSoftBreak", 0, nullptr, nullptr, 0, 0, 0, 0);
        EXPECT_EQ(DetectCompass(port, true), c.result) << c.options[1];
        port.Shutdown();
    }
}

TEST(Kobsim, StartExchange) {
    Kobsim sim({"--model", "MARSHLET"});
    ASSERT_TRUE(sim.Ready());
    CSerialPort port;
    Configure(port, 38400);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    port.Command(u"SetSoftBreak", 0, nullptr, nullptr, 0, 0, 0, 0);

    const uint8_t wake[3] = {'=', '=', '='};
    port.Write(3, wake);
    port.SendBreak();
    PortBuffer<uint8_t> banner;
    uint32_t n = 0;
    uint8_t found = 0;
    // Waits end when the text comes; the limits only stop a test against a dead simulator.
    port.WaitForString(">", 60000, &n, banner.Out(), &found);
    ASSERT_TRUE(found);
    ASSERT_NE(std::string(reinterpret_cast<char*>(banner.get()), n).find("MARSHLET"),
              std::string::npos);
    TextCommandFlags flags;
    flags.marshlet = true;
    SetupSensorOutput(port, flags);
    EXPECT_TRUE(flags.siRestore);
    EXPECT_TRUE(flags.sfRestore);
    port.SendBreak();
    WaitForText(port, ">");

    const uint8_t cr = '\r';
    port.Write(1, &cr);
    SleepMs(300);
    PortBuffer<uint8_t> prompt;
    port.WaitForString(">", 60000, &n, prompt.Out(), &found);
    ASSERT_TRUE(found);
    const uint8_t sa1[4] = {'S', 'A', '1', '\r'};
    port.Write(4, sa1);
    SleepMs(300);
    WaitForText(port, "SA1");

    CKobLink link(port);
    KobCalData cal;
    ASSERT_TRUE(link.GetCalData(cal));
    EXPECT_EQ(cal.systemSerialNumber, 4711);
    ASSERT_TRUE(link.GetModuleElementSet());
    ASSERT_TRUE(link.SetDataElements(233023, 1760));
    ASSERT_TRUE(link.SendRequest(KOB_FRM_CMD_GET_DATA_ELEMENTS));
    uint8_t burst[512];
    const uint32_t got = link.ReadBurst(sizeof burst, burst);
    KobResponse r;
    ASSERT_EQ(DecodeResponse(got, burst, r), KOB_FRM_RSP_DATA_ELEMENTS);
    EXPECT_EQ(r.elements.mask1, 233023u);
    EXPECT_EQ(r.elements.mask2, 1760u);
    for (int i = 0; i < 3; ++i)
        port.Write(1, reinterpret_cast<const uint8_t*>("="));
    port.Close();
    port.Shutdown();

    // The log holds both directions with their time stamps.
    const std::string log = sim.Log();
    EXPECT_NE(log.find("PC>  73 69 3F 0D"), std::string::npos); // "si?\r"
    EXPECT_NE(log.find("<KOB"), std::string::npos);
}
