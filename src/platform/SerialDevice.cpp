// The POSIX serial device: termios in raw mode, exclusive open, non-blocking reads, a poll() wait
// for input, writes with a time budget, and break by ioctl (one 0x00 byte on a pseudo-terminal).
#include "platform/SerialDevice.h"

#ifndef _WIN32
#include "platform/Clock.h"
#include "platform/SerialDeviceTermios.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

namespace azimbra {

speed_t StandardSpeed(int32_t baudRate) {
    struct Rate {
        int32_t bps;
        speed_t code;
    };
    static const Rate kRates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},
#ifdef B460800
        {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
    };
    for (const Rate& r : kRates)
        if (r.bps == baudRate)
            return r.code;
    return B0;
}

#ifdef CMSPAR
constexpr tcflag_t kStick = CMSPAR;
#else
// No mark/space parity on this system: those fall back to odd/even.
constexpr tcflag_t kStick = 0;
#endif

bool ApplyLineSettings(const SerialLineSettings& s, termios& t) {
    // Raw bytes both ways: the instrument speaks binary frames as well as text. Raw mode also
    // resets size, parity and software flow control, but a value this program does not know
    // must keep what the driver had, so those are carried over and set below when known.
    const tcflag_t keptC = t.c_cflag & (CSIZE | PARENB | PARODD | kStick);
    const tcflag_t keptI = t.c_iflag & (IXON | IXOFF);
    ::cfmakeraw(&t);
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | kStick)) | keptC;
    t.c_iflag |= keptI;
    t.c_cflag |= CREAD | CLOCAL; // modem lines must not block the open or the reads
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    bool custom = false;
    if (s.baudRate > 0) {
        speed_t code = StandardSpeed(s.baudRate);
        if (code != B0) {
            ::cfsetispeed(&t, code);
            ::cfsetospeed(&t, code);
        } else {
            custom = true;
        }
    }

    switch (s.dataBits) {
    case 5:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS5;
        break;
    case 6:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS6;
        break;
    case 7:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS7;
        break;
    case 8:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS8;
        break;
    default:
        break;
    }

    const tcflag_t parityBits = PARENB | PARODD | kStick;
    switch (s.parity) {
    case 0:
        t.c_cflag &= ~parityBits;
        break;
    case 1:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB;
        break;
    case 2:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB | PARODD;
        break;
    case 3:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB | PARODD | kStick;
        break;
    case 4:
        t.c_cflag = (t.c_cflag & ~parityBits) | PARENB | kStick;
        break;
    default:
        break;
    }

    if (s.stopBits == 0)
        t.c_cflag &= ~CSTOPB;
    else if (s.stopBits == 1)
        t.c_cflag |= CSTOPB;

    // termios knows one hardware handshake, RTS/CTS (CRTSCTS), and none on DTR/DSR. Values 1 and
    // 2 both stop output on CTS, which CRTSCTS does; 2's input side moves from DTR to RTS. Values
    // 3 and 4 would stop output on DSR, which termios cannot watch: turning on CRTSCTS instead
    // would watch CTS, a line such a cable may leave low, and stall every write, so they run
    // without a handshake. DTR stays raised in every case (the device raises it on open).
    switch (s.flowControl) {
    case 0:
    case 3:
    case 4:
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF);
        break;
    case 1:
    case 2:
        t.c_cflag |= CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF);
        break;
    case 5:
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 0x11;
        t.c_cc[VSTOP] = 0x13;
        break;
    default:
        break;
    }
    return custom;
}

namespace {

bool IsGoneError(int e) {
    return e == EIO || e == ENXIO || e == ENODEV;
}

// The slave side of a pseudo-terminal (the simulator's line, a socat link): no modem lines and
// no break. Linux numbers its pty slaves with majors 136-143, whatever name a link gives them.
bool IsPseudoTerminal(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
#ifdef __linux__
    (void)path;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
#else
    return path.rfind("/dev/pts/", 0) == 0 || path.rfind("/dev/ttyp", 0) == 0;
#endif
}

class PosixSerialDevice : public ISerialDevice {
public:
    ~PosixSerialDevice() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int Open(const std::string& path, const SerialLineSettings& settings) override {
        Close();
        m_lost = false;
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno ? errno : ENOENT;
        // flock holds per open file description, so a second open of the same device fails
        // even inside this process; TIOCEXCL also keeps out other programs that do not flock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int e = (errno == EWOULDBLOCK) ? EBUSY : errno;
            ::close(fd);
            return e;
        }
        termios t{};
        if (::tcgetattr(fd, &t) != 0) {
            int e = errno;
            ::close(fd);
            return e;
        }
        ::ioctl(fd, TIOCEXCL);
        bool custom = ApplyLineSettings(settings, t);
        // Like the driver's own state call, a refused setting does not fail the open.
        (void)::tcsetattr(fd, TCSANOW, &t);
        if (custom)
            (void)SetCustomBaudRate(fd, static_cast<uint32_t>(settings.baudRate));
        // Some instruments power their interface from DTR. A pty has no modem lines (ENOTTY).
        int dtr = TIOCM_DTR;
        (void)::ioctl(fd, TIOCMBIS, &dtr);
        m_pty = IsPseudoTerminal(fd, path);
        m_fd = fd;
        return 0;
    }

    void Close() override {
        if (m_fd < 0)
            return;
        if (!m_lost) {
            (void)::tcflush(m_fd, TCIOFLUSH);
            (void)::ioctl(m_fd, TIOCNXCL);
        }
        // Taken out of m_fd before the close: a wait that starts later sleeps instead of polling
        // a number the system may hand to the next file opened; one already polling it ends at
        // its (short) timeout, or early, and then finds the device closed.
        const int fd = m_fd.exchange(-1);
        ::close(fd); // releases the flock as well
    }

    bool IsOpen() const override { return m_fd >= 0; }

    size_t Read(uint8_t* bytes, size_t maxCount) override {
        if (m_fd < 0 || m_lost || maxCount == 0)
            return 0;
        ssize_t n = ::read(m_fd, bytes, maxCount);
        if (n > 0)
            return static_cast<size_t>(n);
        if (n < 0) {
            if (IsGoneError(errno))
                m_lost = true;
            return 0;
        }
        // 0 is "nothing yet" for a tty with VMIN 0, but also what a hung-up tty returns forever.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            m_lost = true;
        return 0;
    }

    void WaitForInput(uint32_t timeoutMs) override {
        const int fd = m_fd.load();
        if (fd < 0 || m_lost) {
            // Nothing will ever arrive: sleep like the wait would, never spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return;
        }
        // Wakes the moment the driver has a byte. A hang-up wakes it too; the next Read finds
        // out and marks the device lost, so a dead line is not polled in a loop.
        pollfd p{fd, POLLIN, 0};
        (void)::poll(&p, 1, static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
    }

    bool Write(const uint8_t* bytes, size_t count) override {
        if (m_fd < 0 || m_lost)
            return false;
        // The budget is real time on the system's monotonic clock: it bounds a wait in poll(),
        // which the program's clock (virtual in tests) does not drive.
        using namespace std::chrono;
        const auto deadline =
            steady_clock::now() + milliseconds(500 * static_cast<uint64_t>(count) + 8000);
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(m_fd, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                if (IsGoneError(errno))
                    m_lost = true;
                return false;
            }
            auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLOUT, 0};
            int r = ::poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno != EINTR)
                return false;
            if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                m_lost = true;
                return false;
            }
        }
        return true;
    }

    void PurgeReceive() override {
        if (m_fd >= 0 && !m_lost)
            (void)::tcflush(m_fd, TCIFLUSH);
    }

    void SetBreak(bool on) override {
        if (m_fd < 0 || m_lost)
            return;
        if (m_pty) {
            // The pty driver accepts the break ioctl and drops it. What a UART receiver sees of a
            // break is a 0x00 byte (with a framing error), so that byte crosses in its place;
            // clearing the break has nothing to send.
            static const uint8_t kBreakByte = 0x00;
            if (on)
                (void)Write(&kBreakByte, 1);
            return;
        }
        (void)::ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK);
    }

    bool Lost() const override { return m_lost; }

private:
    // Changed under the port's lock; read without it by WaitForInput.
    std::atomic<int> m_fd{-1};
    bool m_pty = false;
    // Written by whichever thread holds the port's lock; read by anyone asking.
    std::atomic<bool> m_lost{false};
};

} // namespace

std::unique_ptr<ISerialDevice> CreateSerialDevice() {
    return std::make_unique<PosixSerialDevice>();
}

} // namespace azimbra
#endif
