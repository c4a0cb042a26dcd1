// The POSIX serial device: termios in raw mode, exclusive open, non-blocking reads, writes with a
// time budget, and break by ioctl held on the program's clock.
#include "platform/SerialDevice.h"

#ifndef _WIN32
#include "platform/Clock.h"
#include "platform/SerialDeviceTermios.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
        ::close(m_fd); // releases the flock as well
        m_fd = -1;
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
        // A pty has no break (ENOTTY / EINVAL): nothing to do then.
        if (m_fd >= 0 && !m_lost)
            (void)::ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK);
    }

    bool Lost() const override { return m_lost; }

private:
    int m_fd = -1;
    // Written by whichever thread holds the port's lock; read by anyone asking.
    std::atomic<bool> m_lost{false};
};

} // namespace

std::unique_ptr<ISerialDevice> CreateSerialDevice() {
    return std::make_unique<PosixSerialDevice>();
}

} // namespace azimbra
#else // _WIN32: the Win32 comm API, synchronous handles only.
#include "text/Text.h"

#include <atomic>
#include <windows.h>

namespace azimbra {
namespace {

class WinSerialDevice : public ISerialDevice {
public:
    ~WinSerialDevice() override { Close(); }

    int Open(const std::string& path, const SerialLineSettings& s) override {
        Close();
        m_lost = false;
        const std::u16string name = NarrowToUtf16(path);
        HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()),
                               GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return static_cast<int>(GetLastError());
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (GetCommState(h, &dcb)) {
            if (s.baudRate > 0)
                dcb.BaudRate = static_cast<DWORD>(s.baudRate);
            dcb.ByteSize = s.dataBits;
            static const BYTE kParity[] = {NOPARITY, EVENPARITY, ODDPARITY, MARKPARITY,
                                           SPACEPARITY};
            if (s.parity >= 0 && s.parity <= 4)
                dcb.Parity = kParity[s.parity];
            if (s.stopBits == 0)
                dcb.StopBits = ONESTOPBIT;
            else if (s.stopBits == 1)
                dcb.StopBits = TWOSTOPBITS;
            dcb.fDtrControl = DTR_CONTROL_ENABLE;
            dcb.fDsrSensitivity = FALSE;
            if (s.flowControl >= 0 && s.flowControl <= 5) {
                const int f = s.flowControl;
                dcb.fOutxCtsFlow = (f == 1 || f == 2);
                dcb.fOutxDsrFlow = (f == 3 || f == 4);
                if (f == 2 || f == 4)
                    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
                if (f == 1 || f == 3)
                    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
                dcb.fOutX = dcb.fInX = (f == 5);
                if (f == 0 || f == 5)
                    dcb.XonLim = dcb.XoffLim = 100;
                if (f == 5) {
                    dcb.XonChar = 0x11;
                    dcb.XoffChar = 0x13;
                }
            }
            dcb.EvtChar = 0x0A;
            SetCommState(h, &dcb);
        }
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(h, &errors, &status)) {
            const int e = static_cast<int>(GetLastError());
            CloseHandle(h);
            return e;
        }
        SetCommMask(h, EV_RXCHAR);
        COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 500, 8000};
        SetCommTimeouts(h, &timeouts);
        SetupComm(h, 4096, 128);
        m_h = h;
        return 0;
    }

    void Close() override {
        if (m_h == INVALID_HANDLE_VALUE)
            return;
        DWORD errors = 0;
        COMSTAT status{};
        ClearCommError(m_h, &errors, &status);
        PurgeComm(m_h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

    bool IsOpen() const override { return m_h != INVALID_HANDLE_VALUE; }

    size_t Read(uint8_t* bytes, size_t maxCount) override {
        DWORD n = 0;
        if (m_h == INVALID_HANDLE_VALUE || m_lost)
            return 0;
        if (!ReadFile(m_h, bytes, static_cast<DWORD>(maxCount), &n, nullptr)) {
            NoteFailure();
            return 0;
        }
        return n;
    }

    bool Write(const uint8_t* bytes, size_t count) override {
        DWORD n = 0;
        if (m_h == INVALID_HANDLE_VALUE || m_lost)
            return false;
        if (!WriteFile(m_h, bytes, static_cast<DWORD>(count), &n, nullptr)) {
            NoteFailure();
            return false;
        }
        return n == count;
    }

    void PurgeReceive() override {
        if (m_h != INVALID_HANDLE_VALUE)
            PurgeComm(m_h, PURGE_RXCLEAR);
    }

    void SetBreak(bool on) override {
        if (m_h == INVALID_HANDLE_VALUE)
            return;
        if (on)
            SetCommBreak(m_h);
        else
            ClearCommBreak(m_h);
    }

    bool Lost() const override { return m_lost; }

private:
    // A failed transfer on a handle whose state can no longer be queried: the device is gone.
    void NoteFailure() {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(m_h, &errors, &status))
            m_lost = true;
    }

    HANDLE m_h = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_lost{false};
};

} // namespace

std::unique_ptr<ISerialDevice> CreateSerialDevice() {
    return std::make_unique<WinSerialDevice>();
}

} // namespace azimbra
#endif
