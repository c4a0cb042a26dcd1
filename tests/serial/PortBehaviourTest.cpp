// The port's own logic on a scripted fake device: commands, breaks, the read-until loop, time
// stamps, the settings record and the settings-dialog hook.
#include "SerialTestSupport.h"
#include "serial/SerialPort.h"

#include <cmath>
#include <gtest/gtest.h>

namespace azimbra::test {
namespace {

// The port reads and writes through a FakeDevice that shares `state` with the test. The test
// scripts incoming chunks into it and inspects its log, its written bytes and its breaks.
class FakePortTest : public ::testing::Test {
protected:
    FakePortTest() : port(std::make_unique<FakeDevice>(state)) {
        port.Initialize();
        // The record's fields, in order, are the port number, baud rate, parity, data bits, stop
        // bits and flow control, then one more field. The record is stored before any Open, so
        // Open(0, ...) has settings to use.
        SerialSettings s{12, 9600, 0, 8, 0, 0, 0};
        port.SetSettings(kSerialSettingsSize, &s, 0);
    }
    // The dialog runner is global, so it is cleared here, or it would outlive the test that set
    // it.
    ~FakePortTest() override { SetSerialSettingsDialogRunner(nullptr); }

    // Reads the break type back through the generic command interface. The reply must be 4 bytes,
    // and -1 stays if nothing was copied.
    int32_t BreakType() {
        uint32_t count = 0;
        PortBuffer<void> data;
        port.Command(u"GetBreakType", 0, &count, data.Out(), 0, 0, 0, 0);
        EXPECT_EQ(count, 4u);
        int32_t type = -1;
        std::memcpy(&type, data.get(), sizeof(type));
        return type;
    }
    // Command takes its data as an in/out void**, so a const input has its const cast away. The
    // port only reads the value here.
    void SendCommand(const char16_t* name, uint32_t count, const void* value) {
        void* data = const_cast<void*>(value);
        port.Command(name, 0, &count, &data, 0, 0, 0, 0);
    }
    void Script(std::initializer_list<std::string> chunks) {
        for (const auto& c : chunks)
            state->chunks.push_back(ToBytes(c));
    }

    PrivateSettings settings; // the map is empty: COM 12 is ttyS11, which the fake ignores
    std::shared_ptr<FakeDeviceState> state = std::make_shared<FakeDeviceState>();
    CSerialPort port;
};

// Command names are matched case-sensitively and exactly, so lower case or a trailing space does
// nothing. SetBreakType needs exactly 4 bytes and a known type. Initialize puts the type back to 0
// (hard).
TEST_F(FakePortTest, CommandsMatchExactNamesOnly) {
    EXPECT_EQ(BreakType(), 0);
    SendCommand(u"setsoftbreak", 0, nullptr);
    SendCommand(u"SetSoftBreak ", 0, nullptr);
    EXPECT_EQ(BreakType(), 0);
    SendCommand(u"SetSoftBreak", 0, nullptr);
    EXPECT_EQ(BreakType(), 1);
    SendCommand(u"SetHardBreak", 0, nullptr);
    EXPECT_EQ(BreakType(), 0);

    const int32_t soft = 1, bogus = 7;
    SendCommand(u"SetBreakType", 3, &soft);
    SendCommand(u"SetBreakType", 8, &soft);
    EXPECT_EQ(BreakType(), 0) << "a byte count other than 4 changes nothing";
    SendCommand(u"SetBreakType", 4, &bogus);
    EXPECT_EQ(BreakType(), 0) << "an unknown break type is refused";
    SendCommand(u"SetBreakType", 4, &soft);
    EXPECT_EQ(BreakType(), 1);
    port.Initialize();
    EXPECT_EQ(BreakType(), 0) << "Initialize resets the break type";

    uint32_t count = 0;
    PortBuffer<char16_t> type;
    EXPECT_EQ(port.Command(u"GetPortType", 0, &count, type.OutVoid(), 0, 0, 0, 0), kS_OK);
    // 14 bytes are 7 UTF-16 units: the six letters of "Serial" and the terminator.
    EXPECT_EQ(count, 14u);
    EXPECT_EQ(std::u16string(type.get()), u"Serial");

    SerialSettings s{12, 9600, 0, 8, 0, 0, 0};
    port.SetSettings(kSerialSettingsSize, &s, 0);
    PortBuffer<int32_t> number;
    port.Command(u"GetPortNumber", 0, &count, number.OutVoid(), 0, 0, 0, 0);
    ASSERT_TRUE(number);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(*number.get(), 12);

    PortBuffer<char16_t> name;
    ASSERT_EQ(port.GetPortName(name.Out()), kS_OK);
    EXPECT_EQ(std::u16string(name.get()), u"Serial Port COM 12");

    // An unknown command name (a lower-case one here) still returns S_OK but touches neither the
    // count nor the data pointer.
    void* untouched = &count;
    count = 99;
    EXPECT_EQ(port.Command(u"getporttype", 0, &count, &untouched, 0, 0, 0, 0), kS_OK);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(untouched, &count);
}

// The soft break first purges the unread "stale" chunk, then writes seven '=' with no line break.
TEST_F(FakePortTest, SoftBreakPurgesThenWritesSevenEquals) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    SendCommand(u"SetSoftBreak", 0, nullptr);
    Script({"stale"});
    EXPECT_EQ(port.SendBreak(), kS_OK);
    EXPECT_EQ(state->written, ToBytes("======="));
    EXPECT_TRUE(state->chunks.empty());
    EXPECT_TRUE(state->breaks.empty());
    EXPECT_EQ(state->log, (std::vector<std::string>{"open", "purge", "write"}));
}

// The hard break asserts the break, holds it 400 ms on the virtual clock (from 5000 to 5400) and
// releases it. The purge comes first and nothing is written.
TEST_F(FakePortTest, HardBreakHoldsFourHundredMilliseconds) {
    VirtualClock clock(5000);
    ScopedClock use(clock);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    EXPECT_EQ(port.SendBreak(), kS_OK);
    ASSERT_EQ(state->breaks.size(), 2u);
    EXPECT_TRUE(state->breaks[0].first);
    EXPECT_FALSE(state->breaks[1].first);
    EXPECT_EQ(state->breaks[1].second - state->breaks[0].second, 400u);
    EXPECT_EQ(state->log, (std::vector<std::string>{"open", "purge", "break on", "break off"}));
    EXPECT_TRUE(state->written.empty());

    port.Close();
    state->log.clear();
    // A closed port still returns S_OK from SendBreak.
    EXPECT_EQ(port.SendBreak(), kS_OK);
    EXPECT_TRUE(state->log.empty()) << "a closed port sends no break";
}

struct UntilCase {
    const char* name;
    std::vector<std::string> chunks;
    const char* terminator;
    uint32_t limitMs;
    std::string expected;
    bool found;
    // leftOver is the purge-free check: a ReadUntil drops the rest of the chunk in which it found
    // the terminator.
    std::string leftOver; // what the next plain read still gets
};

class ReadUntilTest : public FakePortTest, public ::testing::WithParamInterface<UntilCase> {};

TEST_P(ReadUntilTest, CollectsUpToTheTerminator) {
    const UntilCase& c = GetParam();
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    for (const auto& chunk : c.chunks)
        state->chunks.push_back(ToBytes(chunk));
    // The sentinels 12345 and 2 prove that the call writes both the count and the flag.
    uint32_t count = 12345;
    uint8_t found = 2;
    PortBuffer<uint8_t> buffer;
    ASSERT_EQ(port.ReadUntil(c.terminator, c.limitMs, &count, buffer.Out(), &found), kS_OK);
    ASSERT_TRUE(buffer) << "the buffer is always handed out";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), count), c.expected);
    EXPECT_EQ(buffer.get()[count], 0) << "NUL after the last byte";
    EXPECT_EQ(found, c.found ? 1 : 0);

    uint32_t restCount = 0;
    PortBuffer<uint8_t> rest;
    port.Read(1000, &restCount, rest.Out());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest.get()), restCount), c.leftOver);
}

const std::string kHundred(100, 'h');

// "abc>def" loses "def", but a later chunk ("xyz") stays queued. In "SSA1" the second 'S' breaks
// the match, and matching restarts on that same 'S', so "SA1" is still found. A '-' inside "S-A1"
// prevents a match, so the read runs to its 60 ms limit. "Corvane" is matched across three chunks.
// A null or empty terminator reads until the limit. A zero limit reads nothing. 100 bytes followed
// by '>' in its own chunk give all 101 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadUntilTest,
    ::testing::Values(
        UntilCase{"PromptDropsRestOfChunk", {"abc>def"}, ">", 2000, "abc>", true, ""},
        UntilCase{"NextChunkIsKept", {"abc", ">", "xyz"}, ">", 2000, "abc>", true, "xyz"},
        UntilCase{"SwitchAnswer", {"xxSA1yy"}, "SA1", 2000, "xxSA1", true, ""},
        UntilCase{"MismatchRestartsOnFirstChar", {"SSA1"}, "SA1", 2000, "SSA1", true, ""},
        UntilCase{"InterruptedMatchDoesNotCount", {"S-A1 "}, "SA1", 60, "S-A1 ", false, ""},
        UntilCase{"BannerAcrossChunks",
                  {"Co", "Cor", "vane 3 >"},
                  "Corvane",
                  2000,
                  "CoCorvane",
                  true,
                  ""},
        UntilCase{"NullTerminatorTakesEverything", {"ab", "cd"}, nullptr, 60, "abcd", false, ""},
        UntilCase{"EmptyTerminatorTakesEverything", {"ab", "cd"}, "", 60, "abcd", false, ""},
        UntilCase{"ZeroLimitReadsNothing", {"abc>"}, ">", 0, "", false, "abc>"},
        UntilCase{"ExactlyFullBufferThenTerminator",
                  {kHundred, ">"},
                  ">",
                  2000,
                  kHundred + ">",
                  true,
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// When each read ends, on the virtual clock: the moment its terminator arrives, or exactly at its
// limit, however the bytes trickle in, and with a wait for input between reads, never a loop.
struct TimingCase {
    // Each arrival is a time in milliseconds after the call, with the text the fake delivers at
    // that time.
    const char* name;
    std::vector<std::pair<uint32_t, std::string>> arrivals; // milliseconds after the call
    const char* terminator;
    uint32_t limitMs;
    std::string expected;
    bool found;
    uint32_t endsAfterMs;
};

// Lets gtest print a case by its name alone in failure output.
void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadUntilTimingTest : public FakePortTest, public ::testing::WithParamInterface<TimingCase> {
};

// The fake hands out each arrival only once the virtual clock reaches its time, so the elapsed
// virtual time shows exactly when ReadUntil returned.
TEST_P(ReadUntilTimingTest, EndsOnArrivalOrAtTheLimit) {
    const TimingCase& c = GetParam();
    VirtualClock clock(7000);
    ScopedClock use(clock);
    state->clock = &clock;
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    const uint32_t start = TickMs();
    for (const auto& [after, text] : c.arrivals)
        state->arrivals.push_back({start + after, ToBytes(text)});

    uint32_t count = 0;
    uint8_t found = 2;
    PortBuffer<uint8_t> buffer;
    ASSERT_EQ(port.ReadUntil(c.terminator, c.limitMs, &count, buffer.Out(), &found), kS_OK);
    EXPECT_EQ(TickMs() - start, c.endsAfterMs);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), count), c.expected);
    EXPECT_EQ(found, c.found ? 1 : 0);
    // One read per arrival plus one after each wait; a wait lasts up to 50 ms.
    EXPECT_LE(state->reads, int(2 * c.arrivals.size() + c.limitMs / 50 + 2));
    for (uint32_t wait : state->waits)
        EXPECT_GT(wait, 0u) << "a wait of nothing is a poll in a loop";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadUntilTimingTest,
    ::testing::Values(
        TimingCase{"SilenceEndsAtTheLimit", {}, ">", 1000, "", false, 1000},
        TimingCase{"PromptEndsTheReadWhenItArrives", {{237, "SZ 2\r\n>"}}, ">", 1000,
                   "SZ 2\r\n>", true, 237},
        TimingCase{"TrickleUpToTheSwitchAnswer",
                   {{5, "S"}, {120, "A"}, {433, "1"}, {434, "x"}},
                   "SA1",
                   10000,
                   "SA1",
                   true,
                   433},
        TimingCase{"NullTerminatorCollectsTheWholeLimit",
                   {{0, "ab"}, {60, "cd"}, {99, "e"}},
                   nullptr,
                   100,
                   "abcde",
                   false,
                   100},
        TimingCase{"AByteAtTheLimitIsTooLate", {{100, "f"}}, nullptr, 100, "", false, 100},
        TimingCase{"ZeroLimitReadsNothing", {{0, ">"}}, ">", 0, "", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A closed port reads nothing but still answers S_OK. It sleeps out the 400 ms limit (3000 to
// 3400), sets count 0 and found 0, and polls at most 400 / 50 + 2 = 10 times.
TEST_F(FakePortTest, ReadUntilOnAClosedPortSleepsOutItsLimit) {
    VirtualClock clock(3000);
    ScopedClock use(clock);
    state->clock = &clock;
    uint32_t count = 1;
    uint8_t found = 1;
    PortBuffer<uint8_t> buffer;
    ASSERT_EQ(port.ReadUntil(">", 400, &count, buffer.Out(), &found), kS_OK);
    EXPECT_EQ(TickMs(), 3400u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(state->reads, 0) << "a closed port reads nothing from its device";
    EXPECT_LE(state->polls.load(), 400u / 50 + 2) << "it waits instead of polling";
}

// 1500 letters plus '!' make 1501 bytes, so the result buffer must grow past its first size.
// WaitForString answers through the same outputs as ReadUntil.
TEST_F(FakePortTest, ReadUntilGrowsPastAThousandBytes) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    std::string big;
    for (int i = 0; i < 1500; ++i)
        big += char('a' + i % 26);
    Script({big, "!"});
    uint32_t count = 0;
    uint8_t found = 0;
    PortBuffer<uint8_t> buffer;
    port.WaitForString("!", 2000, &count, buffer.Out(), &found);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(count, 1501u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), count), big + "!");
}

// Stamps are seconds, so a 250 ms step appears as 0.250 between two stamps.
TEST_F(FakePortTest, ReadTimedStampsFollowTheRunningClock) {
    VirtualClock clock(1000);
    ScopedClock use(clock);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);

    auto timedRead = [&](const std::string& chunk, uint32_t* count) {
        if (!chunk.empty())
            state->chunks.push_back(ToBytes(chunk));
        double stamp = -1;
        PortBuffer<uint8_t> buffer;
        EXPECT_EQ(port.ReadTimed(64, &stamp, count, buffer.Out()), kS_OK);
        EXPECT_TRUE(buffer);
        return stamp;
    };
    uint32_t count = 0;
    // An empty read gives stamp 0 and count 0 rather than a time.
    EXPECT_EQ(timedRead("", &count), 0.0) << "nothing read, no stamp";
    EXPECT_EQ(count, 0u);

    const double first = timedRead("a", &count);
    EXPECT_EQ(count, 1u);
    clock.Advance(250);
    EXPECT_NEAR(timedRead("b", &count) - first, 0.250, 1e-9);

    // The read's own duration sits below the millisecond digits, capped at 9999.
    state->clock = &clock;
    state->msPerRead = 3;
    // The whole milliseconds come from the clock before the read. The 3 ms the read took show up
    // as 3 in the 1e-7 place, and the clock is already 3 ms later for the next read.
    const double slow = timedRead("c", &count);
    EXPECT_NEAR(slow - first, 0.250 + 0.0000003, 1e-9);
    state->msPerRead = 20000;
    const double slower = timedRead("d", &count);
    // The 20000 ms read is capped at 9999 (0.0009999). The difference also holds the 3 ms left by
    // the previous read, minus that read's own 0.0000003.
    EXPECT_NEAR(slower - slow, 0.003 + 0.0009999 - 0.0000003, 1e-9);
    state->msPerRead = 0;

    // Time while the port is closed does not count: Open resets the base tick.
    const double beforeClose = timedRead("e", &count);
    port.Close();
    clock.Advance(5000);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    clock.Advance(10);
    // The 5000 ms spent closed are left out, so only the 10 ms after reopening separate the two
    // stamps.
    EXPECT_NEAR(timedRead("f", &count) - beforeClose, 0.010, 1e-9);
}

// A thousand 1 ms steps must add up to exactly 1.0 s, with the result still a whole number of
// milliseconds, so no rounding error builds up.
TEST(HighResTimer, ManySmallStepsStayOnWholeMilliseconds) {
    VirtualClock clock(0);
    ScopedClock use(clock);
    CHighResTimer timer;
    CHighResTimer::ResetBase();
    const double start = timer.GetTime();
    double now = start;
    for (int i = 0; i < 1000; ++i) {
        clock.Advance(1);
        now = timer.GetTime();
    }
    EXPECT_DOUBLE_EQ(now - start, 1.0);
    EXPECT_EQ(std::round(now * 1000) / 1000, now);
}

// A non-zero size makes Open use the record given and store it. Parity 2, stop bits 1 and flow 5
// become PARENB|PARODD, CSTOPB and IXON. COM12 is ttyS11 by the rule, since the map is empty.
TEST_F(FakePortTest, OpenTakesTheGivenRecordOrTheStoredOne) {
    SerialSettings odd{12, 19200, 2, 8, 1, 5, 0};
    ASSERT_EQ(port.Open(kSerialSettingsSize, &odd, 0), kS_OK);
    EXPECT_EQ(state->settings.baudRate, 19200);
    EXPECT_EQ(state->settings.parity, 2);
    EXPECT_EQ(state->settings.stopBits, 1);
    EXPECT_EQ(state->settings.flowControl, 5);
#ifdef _WIN32
    EXPECT_EQ(state->path, "\\\\.\\COM12");
#else
    EXPECT_EQ(state->lineState.c_cflag & (PARENB | PARODD), tcflag_t(PARENB | PARODD));
    EXPECT_TRUE(state->lineState.c_cflag & CSTOPB);
    EXPECT_TRUE(state->lineState.c_iflag & IXON);
    EXPECT_EQ(state->path, "/dev/ttyS11");
#endif

    PortBuffer<SerialSettings> stored;
    uint32_t size = 0;
    ASSERT_EQ(port.GetSettings(&size, stored.Out()), kS_OK);
    // GetSettings reports 25 bytes, and the record matches the one Open used.
    EXPECT_EQ(size, 25u);
    EXPECT_EQ(std::memcmp(stored.get(), &odd, kSerialSettingsSize), 0);

    // Size 0 ignores the record given and reopens with the stored one.
    SerialSettings ignored{12, 300, 1, 8, 0, 0, 0};
    ASSERT_EQ(port.Open(0, &ignored, 0), kS_OK);
    EXPECT_EQ(state->settings.baudRate, 19200);
    EXPECT_EQ(state->opens, 2);
    // Opening a port that is already open closes it first, so the log shows open, close, open.
    EXPECT_EQ(state->log, (std::vector<std::string>{"open", "close", "open"}));
}

TEST_F(FakePortTest, FailedOpensLeaveThePortClosed) {
#ifdef _WIN32
    SerialSettings unmapped{256, 9600, 0, 8, 0, 0, 0}; // every COM 1..255 has a device name
#else
    SerialSettings unmapped{200, 9600, 0, 8, 0, 0, 0};
#endif
    // COM200 is outside the POSIX rule and not mapped, and COM256 has no Windows name. Either way
    // Open fails with ENOENT before opening any device.
    EXPECT_EQ(port.Open(kSerialSettingsSize, &unmapped, 0), ENOENT);
    EXPECT_EQ(state->opens, 0);
    EXPECT_FALSE(port.IsOpen());

    SerialSettings fine{1, 9600, 0, 8, 0, 0, 0};
    state->openError = EBUSY;
    // An error from the device's own open, EBUSY here, is passed back as it is.
    EXPECT_EQ(port.Open(kSerialSettingsSize, &fine, 0), EBUSY);
    EXPECT_FALSE(port.IsOpen());

    uint32_t count = 7;
    PortBuffer<uint8_t> buffer;
    Script({"abc"});
    // On a closed port, Read and Write still return S_OK but move no bytes.
    EXPECT_EQ(port.Read(10, &count, buffer.Out()), kS_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(buffer) << "a closed port still hands out a buffer";
    EXPECT_EQ(port.Write(3, reinterpret_cast<const uint8_t*>("xyz")), kS_OK);
    EXPECT_TRUE(state->written.empty());

    CSerialPort uninitialised(std::make_unique<FakeDevice>(state));
    // A port that was never initialised refuses Open, and so does one after Shutdown.
    EXPECT_NE(uninitialised.Open(kSerialSettingsSize, &fine, 0), kS_OK);
    port.Shutdown();
    EXPECT_NE(port.Open(0, nullptr, 0), kS_OK);
}

TEST_F(FakePortTest, SettingsDialogHook) {
    SerialSettings s{4, 4000, 0, 8, 0, 3, 0};
    port.SetSettings(kSerialSettingsSize, &s, 0);
    // Argument 1 asks for the dialog, and it fails when no runner is registered. Argument 0
    // returns S_OK without running the dialog, as the next call shows.
    EXPECT_EQ(port.ShowSettingsDialog(1), kE_FAIL) << "no dialog registered";

    int runs = 0;
    SerialDialogValues seen;
    bool answer = false;
    SetSerialSettingsDialogRunner([&](SerialDialogValues& v) {
        ++runs;
        seen = v;
        v.portNumber = 2;
        v.baudRate = 115200;
        v.parity = 2;
        v.stopBits = 1;
        return answer;
    });
    EXPECT_EQ(port.ShowSettingsDialog(0), kS_OK);
    EXPECT_EQ(runs, 0);

    const uint8_t used[] = {3, 5};
    SendCommand(u"SetUsedPortArray", sizeof(used), used);
    // The runner sees the stored port and rate and the list from SetUsedPortArray. Its false
    // answer gives kE_FAIL and leaves the record as it was.
    EXPECT_EQ(port.ShowSettingsDialog(1), kE_FAIL) << "cancelled";
    EXPECT_EQ(seen.portNumber, 4);
    EXPECT_EQ(seen.baudRate, 4000);
    EXPECT_EQ(seen.usedPorts, (Bytes{3, 5}));
    PortBuffer<SerialSettings> record;
    uint32_t size = 0;
    port.GetSettings(&size, record.Out());
    EXPECT_EQ(std::memcmp(record.get(), &s, kSerialSettingsSize), 0) << "cancel changes nothing";

    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    answer = true;
    // A true answer stores the port, rate, parity and stop bits the runner set. The port was open,
    // so it reopens on COM2: ttyS1 on POSIX.
    EXPECT_EQ(port.ShowSettingsDialog(1), kS_OK);
    port.GetSettings(&size, record.Out());
    EXPECT_EQ(int32_t{record.get()->portNumber}, 2);
    EXPECT_EQ(int32_t{record.get()->baudRate}, 115200);
    EXPECT_EQ(int32_t{record.get()->parity}, 2);
    EXPECT_EQ(int32_t{record.get()->stopBits}, 1);
    EXPECT_EQ(int32_t{record.get()->flowControl}, 3) << "flow control is not the dialog's";
    EXPECT_EQ(state->opens, 2) << "an open port is reopened with the new values";
    EXPECT_EQ(state->settings.baudRate, 115200);
#ifdef _WIN32
    EXPECT_EQ(state->path, "\\\\.\\COM2");
#else
    EXPECT_EQ(state->path, "/dev/ttyS1");
#endif
}

} // namespace
} // namespace azimbra::test
