// The kobsim program on a pseudo-terminal, reached through the real serial port by COM number,
// in real time: detection and the Start exchange up to the first sample.
#ifndef _WIN32 // kobsim is started here; under wine, WineComTest.cpp reaches it
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameExchange.h"
#include "KobsimProcess.h"
#include "link/Detection.h"
#include "link/KobLink.h"
#include "link/TextCommands.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "serial/SerialPort.h"

using namespace azimbra;
using azimbra::test::ExpectFrameModeExchange;
using azimbra::test::KobsimProcess;

namespace {

constexpr int kCom = 57;

class Kobsim : public KobsimProcess {
public:
    explicit Kobsim(std::vector<std::string> options) : KobsimProcess(kCom, std::move(options)) {}
};

void Configure(CSerialPort& port, int baud) {
    azimbra::test::ConfigureKobsimPort(port, kCom, baud);
}

} // namespace

// Detection with either wake-up. The model that does not understand "SZ?" is told by the banner
// after a second break: with the hard break that banner comes only if the break reaches kobsim
// (as the 0x00 byte that stands in for a break on a pty).
TEST(Kobsim, DetectionCodes) {
    struct Case {
        std::vector<std::string> options;
        bool softBreak;
        int result;
    };
    const Case cases[] = {
        {{"--code", "2"}, true, kDetectKob},
        {{"--code", "0"}, true, kDetectNoCompass},
        {{"--model", "CANALMITE", "--no-sz"}, true, kDetectNoCompass},
        {{"--code", "2"}, false, kDetectKob},
        {{"--model", "CANALMITE", "--no-sz"}, false, kDetectNoCompass},
    };
    for (const Case& c : cases) {
        Kobsim sim(c.options);
        ASSERT_TRUE(sim.Ready());
        CSerialPort port;
        Configure(port, 19200);
        if (c.softBreak)
            port.Command(u"SetSoftBreak", 0, nullptr, nullptr, 0, 0, 0, 0);
        EXPECT_EQ(DetectCompass(port, c.softBreak), c.result)
            << c.options[1] << (c.softBreak ? " soft" : " hard");
        port.Shutdown();
    }
}

// Waits for the prompt and says whether it came before the limit.
bool Prompt(IPort& port, uint32_t limitMs = 10000) {
    PortBuffer<uint8_t> reply;
    uint32_t n = 0;
    uint8_t found = 0;
    port.WaitForString(">", limitMs, &n, reply.Out(), &found);
    return found != 0;
}

// "SA1" and its echo: the sensor module talks in frames from then on.
void IntoFrameMode(CSerialPort& port) {
    const uint8_t sa1[4] = {'S', 'A', '1', '\r'};
    port.Write(4, sa1);
    SleepMs(300);
    WaitForText(port, "SA1");
}

// The calibration window's wake-ups are hard breaks. Each one, in command mode and in frame
// mode, must bring the banner and its prompt; a break that never reached kobsim would leave
// the prompt wait to run out empty.
TEST(Kobsim, HardBreakWakesTheInstrumentInEitherMode) {
    Kobsim sim({"--model", "FLUVANTA"});
    ASSERT_TRUE(sim.Ready());
    CSerialPort port;
    Configure(port, 115200);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);

    ASSERT_EQ(port.SendBreak(), kS_OK);
    ASSERT_TRUE(Prompt(port)) << "command mode";
    IntoFrameMode(port);
    CKobLink link(port);
    KobCalData cal;
    ASSERT_TRUE(link.GetCalData(cal)) << "frame mode";

    ASSERT_EQ(port.SendBreak(), kS_OK);
    ASSERT_TRUE(Prompt(port)) << "a break in frame mode";
    const uint8_t cr = '\r';
    port.Write(1, &cr);
    EXPECT_TRUE(Prompt(port, 1000)) << "back in command mode";
    port.Close();
    port.Shutdown();
    EXPECT_NE(sim.Log().find("PC>  00  |.|"), std::string::npos) << "the break byte in the log";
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
    IntoFrameMode(port);

    ExpectFrameModeExchange(port);
    port.Close();
    port.Shutdown();

    // The log holds both directions with their time stamps.
    const std::string log = sim.Log();
    EXPECT_NE(log.find("PC>  73 69 3F 0D"), std::string::npos); // "si?\r"
    EXPECT_NE(log.find("<KOB"), std::string::npos);
}

// Until kobsim has printed text; the limit only stops a test against a dead simulator.
bool Printed(Kobsim& sim, const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
        if (sim.Output().find(text) != std::string::npos)
            return true;
        SleepMs(10);
    }
    return false;
}

// Writes and stores a field calibration over the link; the store's acknowledgement code.
int Store(CKobLink& link, KobCalData record, float scale) {
    for (float& v : record.fieldMag.matrix)
        v *= scale;
    record.subRecordMask = 4;
    if (!link.SendRequest(KOB_FRM_CMD_SET_CAL_DATA, record) || link.ReadAck() != kAckOk)
        return -1;
    link.SendRequest(KOB_FRM_CMD_STORE_CAL);
    return link.ReadAck();
}

// Every stored calibration is reported with its values, the earlier one it equals and its true
// error; commands on standard input switch named faults and the operator's pitches.
TEST(Kobsim, ReportsEachStoreAndTakesCommands) {
    Kobsim sim({"--commands"});
    ASSERT_TRUE(sim.Ready());
    CSerialPort port;
    Configure(port, 115200);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    ASSERT_EQ(port.SendBreak(), kS_OK);
    ASSERT_TRUE(Prompt(port));
    IntoFrameMode(port);
    CKobLink link(port);
    KobCalData found;
    ASSERT_TRUE(link.GetCalData(found));

    ASSERT_EQ(Store(link, found, 2.0f), kAckOk);
    ASSERT_TRUE(Printed(sim, "TRUTH store 1: level RMS "));
    char value[32];
    std::snprintf(value, sizeof value, " %.9g", found.fieldMag.matrix[0] * 2.0f);
    const std::string out = sim.Output();
    const size_t line = out.find("STATE store 1: stored field calibration" + std::string(value));
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_EQ(out.substr(line, out.find('\n', line) - line).find("(the same as"),
              std::string::npos);

    ASSERT_EQ(Store(link, found, 1.0f), kAckOk);
    ASSERT_TRUE(Printed(sim, "(the same as at start)\nTRUTH store 2: level RMS "));
    ASSERT_EQ(Store(link, found, 2.0f), kAckOk);
    ASSERT_TRUE(Printed(sim, "(the same as at store 1)\nTRUTH store 3: level RMS "));

    ASSERT_TRUE(sim.Command("fault nak-store on"));
    ASSERT_TRUE(Printed(sim, "COMMAND fault nak-store on: done"));
    EXPECT_EQ(Store(link, found, 1.0f), kAckRefused);
    ASSERT_TRUE(sim.Command("fault nak-store off"));
    ASSERT_TRUE(Printed(sim, "COMMAND fault nak-store off: done"));
    EXPECT_EQ(sim.Output().find("store 4"), std::string::npos) << "a refused store is none";
    for (const char* command : {"pitches 0", "pitches", "fault no-such on", "wobble 3"})
        ASSERT_TRUE(sim.Command(command));
    ASSERT_TRUE(Printed(sim, "COMMAND wobble 3: not understood"));
    const std::string commands = sim.Output();
    EXPECT_NE(commands.find("COMMAND pitches 0: done"), std::string::npos);
    EXPECT_NE(commands.find("COMMAND pitches: not understood"), std::string::npos);
    EXPECT_NE(commands.find("COMMAND fault no-such on: not understood"), std::string::npos);
    for (int i = 0; i < 3; ++i)
        port.Write(1, reinterpret_cast<const uint8_t*>("="));
    port.Close();
    port.Shutdown();
    sim.Stop();
    EXPECT_NE(sim.Output().find("TRUTH after: level RMS "), std::string::npos);
}
#endif
