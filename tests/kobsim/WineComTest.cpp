// The Win32 serial side against kobsim: under wine a COM number can name a pseudo-terminal
// (dosdevices/comN -> /dev/pts/M). scripts/test-windows.sh starts kobsim, makes that link and
// names the number in AZIMBRA_WINE_COM; without it these tests are skipped.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FrameExchange.h"
#include "link/Detection.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "platform/Clock.h"
#include "serial/SerialPort.h"

using namespace azimbra;
using azimbra::test::ExpectFrameModeExchange;

namespace {

int WineCom() {
    const char* value = std::getenv("AZIMBRA_WINE_COM");
    return value ? std::atoi(value) : 0;
}

void Configure(CSerialPort& port, int com, int baud) {
    port.Initialize();
    SerialSettings s{};
    s.portNumber = com;
    s.baudRate = baud;
    s.dataBits = 8;
    port.SetSettings(kSerialSettingsSize, &s, 0);
    // wine turns a break into the pty's break ioctl, which a pty drops: the soft wake-up.
    port.Command(u"SetSoftBreak", 0, nullptr, nullptr, 0, 0, 0, 0);
}

std::string Text(const PortBuffer<uint8_t>& buffer, uint32_t count) {
    return buffer ? std::string(reinterpret_cast<const char*>(buffer.get()), count) : "";
}

} // namespace

TEST(WineCom, DetectionThenTheStartExchangeUpToASample) {
    const int com = WineCom();
    if (com == 0)
        GTEST_SKIP() << "no COM port bound to kobsim (scripts/test-windows.sh binds one)";
    CSerialPort port;
    Configure(port, com, 38400);
    EXPECT_EQ(DetectCompass(port, true), kDetectKob);

    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    PortBuffer<uint8_t> reply;
    uint32_t n = 0;
    uint8_t found = 0;
    port.Write(3, reinterpret_cast<const uint8_t*>("==="));
    port.SendBreak();
    port.WaitForString(">", 10000, &n, reply.Out(), &found);
    ASSERT_TRUE(found);
    EXPECT_NE(Text(reply, n).find("Corvane"), std::string::npos) << Text(reply, n);

    TextCommandFlags flags;
    SetupSensorOutput(port, flags);
    port.SendBreak();
    port.WaitForString(">", 10000, &n, reply.Out(), &found);
    ASSERT_TRUE(found);

    port.Write(1, reinterpret_cast<const uint8_t*>("\r"));
    SleepMs(300);
    port.WaitForString(">", 1000, &n, reply.Out(), &found);
    ASSERT_TRUE(found) << "the prompt check";
    port.Write(4, reinterpret_cast<const uint8_t*>("SA1\r"));
    SleepMs(300);
    port.WaitForString("SA1", 10000, &n, reply.Out(), &found);
    ASSERT_TRUE(found) << "the switch into frame mode";

    ExpectFrameModeExchange(port);
    port.Close();
    port.Shutdown();
}
#endif
