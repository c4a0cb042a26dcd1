// The serial port on a pseudo-terminal in real time: the test holds the master side and plays
// the instrument; the port opens the slave through a private device map as COM 7.
#ifndef _WIN32 // termios and pseudo-terminals
#include "SerialTestSupport.h"
#include "serial/SerialPort.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>

namespace azimbra::test {
namespace {

constexpr int kCom = 7;
// Bounds the waits for what the master sent or the port wrote; only a broken port reaches it.
constexpr int kLimitMs = 60000;

class PtyPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(master.Fd(), 0);
        ASSERT_FALSE(master.SlavePath().empty());
        settings.WriteMap("# test pty\nCOM7 = " + master.SlavePath() + "\n");
        port.Initialize();
        SerialSettings s{kCom, 9600, 0, 8, 0, 0, 0};
        port.SetSettings(kSerialSettingsSize, &s, 0);
    }
    void TearDown() override {
        port.Close();
        port.Shutdown();
    }

    // Reads until n bytes have come (or the limit passed). A pty hands what one write of the
    // master sent to the slave in one piece, so the first byte tells that all of it is there.
    std::string ReadCount(size_t n) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            uint32_t count = 0;
            PortBuffer<uint8_t> buffer;
            port.Read(uint32_t(n - got.size()), &count, buffer.Out());
            got.append(reinterpret_cast<char*>(buffer.get()), count);
            if (!count)
                ::usleep(1000);
        }
        return got;
    }
    // What the port has for a reader right now.
    std::string ReadNow() {
        uint32_t count = 0;
        PortBuffer<uint8_t> buffer;
        port.Read(256, &count, buffer.Out());
        return std::string(reinterpret_cast<char*>(buffer.get()), count);
    }

    PrivateSettings settings;
    PtyMaster master;
    CSerialPort port;
};

TEST_F(PtyPortTest, SettingsReachTheLine) {
    SerialSettings s{kCom, 19200, 2, 8, 1, 1, 0};
    ASSERT_EQ(port.Open(kSerialSettingsSize, &s, 0), kS_OK);
    termios t{};
    ASSERT_EQ(::tcgetattr(master.Fd(), &t), 0); // a pty master reports the slave's state
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
    // Parity is not checked here: a pty clears PARENB whatever it is given.
    EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS | CSIZE), tcflag_t(CSTOPB | CRTSCTS | CS8));
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);

    SerialSettings odd{kCom, 250000, 0, 8, 0, 0, 0};
    ASSERT_EQ(port.Open(kSerialSettingsSize, &odd, 0), kS_OK);
    EXPECT_EQ(GetBaudRate(master.Fd()), 250000u) << "a rate without a Bxxx constant";
}

TEST_F(PtyPortTest, EmptyReadsReturnAtOnceWithABuffer) {
    // The stamp is the running time since the port opened; virtual time makes it a known one.
    VirtualClock clock;
    ScopedClock scoped(clock);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    uint32_t count = 99;
    PortBuffer<uint8_t> buffer;
    ASSERT_EQ(port.Read(64, &count, buffer.Out()), kS_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(buffer);
    double stamp = -1;
    ASSERT_EQ(port.ReadTimed(64, &stamp, &count, buffer.Out()), kS_OK);
    EXPECT_EQ(stamp, 0.0);
    EXPECT_EQ(count, 0u);

    clock.Advance(1500);
    master.Send("x");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    do {
        ASSERT_EQ(port.ReadTimed(64, &stamp, &count, buffer.Out()), kS_OK);
        if (count == 0) {
            EXPECT_EQ(stamp, 0.0);
        }
    } while (count == 0 && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(count, 1u);
    EXPECT_GE(stamp, 1.5);
}

TEST_F(PtyPortTest, EveryByteValueBothWays) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[size_t(i)] = uint8_t(i);

    ASSERT_EQ(port.Write(uint32_t(all.size()), all.data()), kS_OK);
    EXPECT_EQ(master.Receive(256, kLimitMs), all);

    ASSERT_TRUE(master.Send(all));
    uint32_t count = 0;
    uint8_t found = 0;
    PortBuffer<uint8_t> buffer;
    port.ReadUntil("\xff", kLimitMs, &count, buffer.Out(), &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Bytes(buffer.get(), buffer.get() + count), all);
}

TEST_F(PtyPortTest, ReadUntilPromptDropsTheRestOfTheChunk) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    master.Send("SZ?\r\n1 >junk"); // arrives in one piece, so the junk is in the prompt's chunk
    uint32_t count = 0;
    uint8_t found = 0;
    PortBuffer<uint8_t> buffer;
    ASSERT_EQ(port.ReadUntil(">", kLimitMs, &count, buffer.Out(), &found), kS_OK);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.get()), "SZ?\r\n1 >");
    EXPECT_EQ(ReadNow(), "");
}

TEST_F(PtyPortTest, NullTerminatorCollectsForTheWholeLimit) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    master.Send("ab");
    // The limit is the behaviour under test; it leaves a late sender ample room on a busy machine.
    constexpr int kCollectMs = 2000;
    std::thread late([&] {
        ::usleep(100 * 1000);
        master.Send("cd");
    });
    uint32_t count = 0;
    uint8_t found = 1;
    PortBuffer<uint8_t> buffer;
    const auto start = std::chrono::steady_clock::now();
    port.ReadUntil(nullptr, kCollectMs, &count, buffer.Out(), &found);
    const auto took = std::chrono::steady_clock::now() - start;
    late.join();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), count), "abcd");
    EXPECT_EQ(found, 0);
    // The limit runs on whole-millisecond ticks, so up to 1 ms of it may precede the call.
    EXPECT_GE(took, std::chrono::milliseconds(kCollectMs - 1));
}

TEST_F(PtyPortTest, LongAnswerGrowsTheBuffer) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    std::string answer;
    for (int i = 0; i < 1200; ++i)
        answer += char('0' + i % 10);
    answer += ">";
    master.Send(answer);
    uint32_t count = 0;
    uint8_t found = 0;
    PortBuffer<uint8_t> buffer;
    port.WaitForString(">", kLimitMs, &count, buffer.Out(), &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), count), answer);
}

TEST_F(PtyPortTest, ClearReadBufferDiscards) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    master.Send("stale answer");
    ASSERT_EQ(ReadCount(1), "s"); // the rest of it waits in the receive queue now
    port.Command(u"ClearReadBuffer", 0, nullptr, nullptr, 0, 0, 0, 0);
    master.Send("fresh");
    EXPECT_EQ(ReadCount(5), "fresh");
    EXPECT_EQ(ReadNow(), "");
}

// A pty carries no break: the hard break crosses as the one 0x00 byte a UART would have made of
// it. Both breaks purge what was received before them.
TEST_F(PtyPortTest, BreaksOnAPseudoTerminal) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    port.Command(u"SetSoftBreak", 0, nullptr, nullptr, 0, 0, 0, 0);
    master.Send("old");
    ASSERT_EQ(ReadCount(1), "o"); // the rest of it waits in the receive queue now
    ASSERT_EQ(port.SendBreak(), kS_OK);
    EXPECT_EQ(master.Receive(7, kLimitMs), ToBytes("======="));
    uint8_t more = 0;
    EXPECT_LT(::read(master.Fd(), &more, 1), 1) << "seven, not more";
    EXPECT_EQ(ReadNow(), "") << "the receive buffer was purged first";

    port.Command(u"SetHardBreak", 0, nullptr, nullptr, 0, 0, 0, 0);
    master.Send("older");
    ASSERT_EQ(ReadCount(1), "o");
    ASSERT_EQ(port.SendBreak(), kS_OK);
    EXPECT_EQ(master.Receive(1, kLimitMs), (Bytes{0x00}));
    EXPECT_LT(::read(master.Fd(), &more, 1), 1) << "one byte, not more";
    EXPECT_EQ(ReadNow(), "") << "the receive buffer was purged first";
}

// A read waiting on the device wakes for bytes written while it waits, and the wait is given
// up once the port is closed under it.
TEST_F(PtyPortTest, ReadUntilWakesForLateBytes) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    std::thread late([&] {
        ::usleep(150 * 1000);
        master.Send("late>");
    });
    uint32_t count = 0;
    uint8_t found = 0;
    PortBuffer<uint8_t> buffer;
    port.ReadUntil(">", 20000, &count, buffer.Out(), &found);
    late.join();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), count), "late>");

    std::thread closer([&] {
        ::usleep(100 * 1000);
        port.Close();
    });
    port.ReadUntil(">", 1000, &count, buffer.Out(), &found);
    closer.join();
    EXPECT_EQ(found, 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(PtyPortTest, CloseTwiceAndReopen) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    EXPECT_EQ(port.Close(), kS_OK);
    EXPECT_EQ(port.Close(), kS_OK);
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK) << "Open on an open port reopens it";
    EXPECT_TRUE(port.IsOpen());
    port.Write(2, reinterpret_cast<const uint8_t*>("hi"));
    EXPECT_EQ(master.Receive(2, kLimitMs), ToBytes("hi"));
    master.Send("ok");
    EXPECT_EQ(ReadCount(2), "ok");
}

TEST_F(PtyPortTest, SecondOpenOfAPortInUseFails) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    CSerialPort other;
    other.Initialize();
    SerialSettings s{kCom, 9600, 0, 8, 0, 0, 0};
    EXPECT_EQ(other.Open(kSerialSettingsSize, &s, 0), EBUSY);
    EXPECT_FALSE(other.IsOpen());
    master.Send("still mine");
    EXPECT_EQ(ReadCount(10), "still mine");

    port.Close();
    EXPECT_EQ(other.Open(kSerialSettingsSize, &s, 0), kS_OK);
    other.Close();
}

TEST_F(PtyPortTest, NumbersWithoutAUsableDeviceFail) {
    TempDir dir;
    WriteText(dir.Path() + "/plain", "not a tty");
    settings.WriteMap("COM8=" + dir.Path() + "/missing\nCOM9=" + dir.Path() + "/plain\n");
    const std::pair<int32_t, int> cases[] = {{8, ENOENT}, {9, ENOTTY}, {250, ENOENT}, {0, ENOENT}};
    for (const auto& [number, error] : cases) {
        SerialSettings s{number, 9600, 0, 8, 0, 0, 0};
        EXPECT_EQ(port.Open(kSerialSettingsSize, &s, 0), error) << "COM" << number;
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(PtyPortTest, InstrumentHangingUpIsSurvived) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    EXPECT_FALSE(port.DeviceLost());
    master.HangUp();
    EXPECT_EQ(ReadNow(), ""); // the read that finds the line hung up
    EXPECT_TRUE(port.DeviceLost());
    // Known lost, the device is not written to at all: no wait for a line that is gone.
    EXPECT_EQ(port.Write(5, reinterpret_cast<const uint8_t*>("hello")), kS_OK);
    EXPECT_TRUE(port.DeviceLost());
    uint32_t count = 1;
    uint8_t found = 1;
    PortBuffer<uint8_t> buffer;
    port.ReadUntil(">", 50, &count, buffer.Out(), &found);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(port.SendBreak(), kS_OK);
    EXPECT_EQ(port.Close(), kS_OK);
    EXPECT_EQ(port.Close(), kS_OK);
}

// Two threads on one port, as the sampling thread and the dialog's thread are: what each writes
// goes out whole, and what arrives is read once, in order.
TEST_F(PtyPortTest, TwoThreadsShareThePortUnderItsLock) {
    ASSERT_EQ(port.Open(0, nullptr, 0), kS_OK);
    constexpr int kMessages = 200;
    const std::string message = "0123456789";

    std::string received;
    std::atomic<bool> readerDone{false};
    std::thread reader([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (received.size() < kMessages * message.size() &&
               std::chrono::steady_clock::now() < end) {
            uint32_t count = 0;
            double stamp = 0;
            PortBuffer<uint8_t> buffer;
            port.ReadTimed(64, &stamp, &count, buffer.Out());
            received.append(reinterpret_cast<char*>(buffer.get()), count);
        }
        readerDone = true;
    });
    std::thread writer([&] {
        for (int i = 0; i < kMessages; ++i) {
            port.Write(uint32_t(message.size()), reinterpret_cast<const uint8_t*>(message.data()));
            uint32_t count = 0;
            PortBuffer<void> type;
            port.Command(u"GetBreakType", 0, &count, type.Out(), 0, 0, 0, 0);
        }
    });
    std::string expected;
    for (int i = 0; i < kMessages; ++i)
        expected += message;
    std::thread instrument([&] { master.Send(expected); });

    const Bytes out = master.Receive(expected.size(), kLimitMs);
    writer.join();
    instrument.join();
    reader.join();
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(readerDone);
}

} // namespace
} // namespace azimbra::test
#endif
