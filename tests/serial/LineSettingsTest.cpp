// Line settings -> termios: each parity, stop-bit, data-bit, flow-control and rate value, and
// what unknown values leave alone.
#ifndef _WIN32 // termios and pseudo-terminals
#include "SerialTestSupport.h"

#include <gtest/gtest.h>

namespace azimbra::test {
namespace {

// A driver state with everything switched on that a setting could switch off.
termios DriverState() {
    // A value of 1200 baud lets the rate test see when a rate is left alone.
    termios t{};
    t.c_cflag = CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    t.c_iflag = IXON | IXOFF | ICRNL;
    t.c_lflag = ECHO | ICANON | ISIG;
    t.c_oflag = OPOST;
    ::cfsetospeed(&t, B1200);
    ::cfsetispeed(&t, B1200);
    return t;
}

// Sets only parity, data bits, stop bits and flow. The baud rate keeps its default.
SerialLineSettings With(int32_t parity, uint8_t dataBits, int32_t stopBits, int32_t flow) {
    SerialLineSettings s;
    s.parity = parity;
    s.dataBits = dataBits;
    s.stopBits = stopBits;
    s.flowControl = flow;
    return s;
}

// Each mask picks out the bits a case checks, and the expected value is compared under that mask.
// A mask of 0 checks nothing in that flag word.
struct FlagCase {
    const char* name;
    SerialLineSettings settings;
    tcflag_t cMask;
    tcflag_t cExpected;
    tcflag_t iMask;
    tcflag_t iExpected;
};

class LineSettingsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(LineSettingsTest, ReachesTheFlags) {
    const FlagCase& c = GetParam();
    termios t = DriverState();
    ApplyLineSettings(c.settings, t);
    EXPECT_EQ(t.c_cflag & c.cMask, c.cExpected);
    EXPECT_EQ(t.c_iflag & c.iMask, c.iExpected);
    // Raw in every case: no echo, no line editing, no output processing, reads never wait.
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & ICRNL, 0u);
    // CREAD and CLOCAL are set in every case: the receiver is on and modem control lines are
    // ignored.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    // VMIN 0 with VTIME 0 makes read return at once with whatever is there, even nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

constexpr tcflag_t kParity = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kSoft = IXON | IXOFF;

// Parity codes 0..4 are none, even, odd, mark and space: mark sets all three parity bits, space
// sets PARENB with CMSPAR. Stop-bit code 0 is one bit and 1 is two. Flow 1 and 2 use CRTSCTS, 3
// and 4 use neither kind, and 5 is XON/XOFF. Each out-of-range code (parity 5, 9 data bits, stop
// code 2, flow 6) leaves the driver's bits as DriverState set them, for example CS7.
INSTANTIATE_TEST_SUITE_P(
    Values, LineSettingsTest,
    ::testing::Values(
        FlagCase{"ParityNone", With(0, 8, 0, 0), kParity, 0, 0, 0},
        FlagCase{"ParityEven", With(1, 8, 0, 0), kParity, PARENB, 0, 0},
        FlagCase{"ParityOdd", With(2, 8, 0, 0), kParity, PARENB | PARODD, 0, 0},
        FlagCase{"ParityMark", With(3, 8, 0, 0), kParity, kParity, 0, 0},
        FlagCase{"ParitySpace", With(4, 8, 0, 0), kParity, PARENB | CMSPAR, 0, 0},
        FlagCase{"ParityUnknownKeepsDriver", With(5, 8, 0, 0), kParity, kParity, 0, 0},
        FlagCase{"DataBits5", With(0, 5, 0, 0), CSIZE, CS5, 0, 0},
        FlagCase{"DataBits6", With(0, 6, 0, 0), CSIZE, CS6, 0, 0},
        FlagCase{"DataBits8", With(0, 8, 0, 0), CSIZE, CS8, 0, 0},
        FlagCase{"DataBitsUnknownKeepsDriver", With(0, 9, 0, 0), CSIZE, CS7, 0, 0},
        FlagCase{"OneStopBit", With(0, 8, 0, 0), CSTOPB, 0, 0, 0},
        FlagCase{"TwoStopBits", With(0, 8, 1, 0), CSTOPB, CSTOPB, 0, 0},
        FlagCase{"StopBitsUnknownKeepsDriver", With(0, 8, 2, 0), CSTOPB, CSTOPB, 0, 0},
        FlagCase{"FlowNone", With(0, 8, 0, 0), CRTSCTS, 0, kSoft, 0},
        FlagCase{"FlowCtsRts", With(0, 8, 0, 1), CRTSCTS, CRTSCTS, kSoft, 0},
        FlagCase{"FlowCtsDtr", With(0, 8, 0, 2), CRTSCTS, CRTSCTS, kSoft, 0},
        FlagCase{"FlowDsrRts", With(0, 8, 0, 3), CRTSCTS, 0, kSoft, 0},
        FlagCase{"FlowDsrDtr", With(0, 8, 0, 4), CRTSCTS, 0, kSoft, 0},
        FlagCase{"FlowXonXoff", With(0, 8, 0, 5), CRTSCTS, 0, kSoft, kSoft},
        FlagCase{"FlowUnknownKeepsDriver", With(0, 8, 0, 6), CRTSCTS, CRTSCTS, kSoft, kSoft}),
    [](const auto& info) { return std::string(info.param.name); });

// Choosing XON/XOFF also overwrites the start and stop characters, replacing the driver's 1 and 2
// with DC1 (0x11) and DC3 (0x13).
TEST(LineSettings, XonXoffCharacters) {
    termios t = DriverState();
    t.c_cc[VSTART] = 1;
    t.c_cc[VSTOP] = 2;
    ApplyLineSettings(With(0, 8, 0, 5), t);
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
}

// A rate with a termios constant sets both directions and returns false. 250000 has no constant:
// it returns true and leaves both speeds at the driver's B1200. Zero and negative rates are
// ignored, also returning false.
TEST(LineSettings, RatesWithAndWithoutAConstant) {
    struct Case {
        int32_t baud;
        bool custom;
        speed_t speed;
    };
    for (const Case& c :
         {Case{9600, false, B9600}, Case{115200, false, B115200}, Case{921600, false, B921600},
          Case{250000, true, B1200}, Case{0, false, B1200}, Case{-5, false, B1200}}) {
        termios t = DriverState();
        SerialLineSettings s;
        s.baudRate = c.baud;
        EXPECT_EQ(ApplyLineSettings(s, t), c.custom) << c.baud;
        EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.baud;
    }
}

} // namespace
} // namespace azimbra::test
#endif
