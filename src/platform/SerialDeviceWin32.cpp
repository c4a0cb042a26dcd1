// The Win32 serial device: the comm API on a handle opened for overlapped I/O, so that the wait
// for input (WaitCommEvent) runs beside another thread's reads and writes. Reads and writes still
// finish before they return, exactly as on a synchronous handle.
#ifdef _WIN32
#include "platform/SerialDevice.h"

#include <atomic>
#include <mutex>
#include <windows.h>

namespace azimbra {
namespace {

// A narrow path in the process's code page, as paths are everywhere in the program.
std::wstring WidePath(const std::string& path) {
    if (path.empty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    return wide;
}

void ApplyLineSettings(const SerialLineSettings& s, DCB& dcb) {
    if (s.baudRate > 0)
        dcb.BaudRate = static_cast<DWORD>(s.baudRate);
    dcb.ByteSize = s.dataBits;
    static const BYTE kParity[] = {NOPARITY, EVENPARITY, ODDPARITY, MARKPARITY, SPACEPARITY};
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
}

class WinSerialDevice : public ISerialDevice {
public:
    WinSerialDevice()
        : m_ioEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_waitEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WinSerialDevice() override {
        Close();
        if (m_ioEvent)
            CloseHandle(m_ioEvent);
        if (m_waitEvent)
            CloseHandle(m_waitEvent);
    }

    int Open(const std::string& path, const SerialLineSettings& s) override {
        Close();
        m_lost = false;
        if (!m_ioEvent || !m_waitEvent)
            return static_cast<int>(ERROR_NOT_ENOUGH_MEMORY);
        const std::wstring name = WidePath(path);
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return static_cast<int>(GetLastError());
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (GetCommState(h, &dcb)) {
            ApplyLineSettings(s, dcb);
            SetCommState(h, &dcb); // like the open itself, a refused setting is not a failure
        }
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(h, &errors, &status)) {
            const int e = static_cast<int>(GetLastError());
            CloseHandle(h);
            return e;
        }
        SetCommMask(h, EV_RXCHAR);
        // Reads return at once with what the driver holds; a write of n bytes may take
        // 500 ms per byte + 8 s.
        COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 500, 8000};
        SetCommTimeouts(h, &timeouts);
        SetupComm(h, 4096, 128);
        m_h = h;
        return 0;
    }

    void Close() override {
        HANDLE h = m_h.exchange(INVALID_HANDLE_VALUE);
        if (h == INVALID_HANDLE_VALUE)
            return;
        DWORD errors = 0;
        COMSTAT status{};
        ClearCommError(h, &errors, &status);
        PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        // Closing ends a pending wait for input; it must be over before its OVERLAPPED is used
        // again.
        CloseHandle(h);
        std::lock_guard<std::mutex> one(m_waitMutex);
        if (m_waitPending)
            WaitForSingleObject(m_waitEvent, 5000);
        m_waitPending = false;
    }

    bool IsOpen() const override { return m_h != INVALID_HANDLE_VALUE; }

    size_t Read(uint8_t* bytes, size_t maxCount) override {
        HANDLE h = m_h;
        if (h == INVALID_HANDLE_VALUE || m_lost || maxCount == 0)
            return 0;
        // Only what the driver already holds is asked for, so the read completes at once even
        // where a driver (wine's) lets an overlapped read wait despite the time-outs.
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(h, &errors, &status)) {
            m_lost = true;
            return 0;
        }
        if (status.cbInQue == 0)
            return 0;
        const DWORD want = status.cbInQue < maxCount ? status.cbInQue : static_cast<DWORD>(maxCount);
        OVERLAPPED ov{};
        ov.hEvent = m_ioEvent;
        DWORD n = 0;
        if (!ReadFile(h, bytes, want, nullptr, &ov) &&
            GetLastError() != ERROR_IO_PENDING) {
            NoteFailure(h);
            return 0;
        }
        if (!GetOverlappedResult(h, &ov, &n, TRUE)) {
            NoteFailure(h);
            return 0;
        }
        return n;
    }

    void WaitForInput(uint32_t timeoutMs) override {
        // One WaitCommEvent at a time per handle; a second waiter queues behind the first.
        std::lock_guard<std::mutex> one(m_waitMutex);
        HANDLE h = m_h;
        DWORD errors = 0;
        COMSTAT status{};
        if (h == INVALID_HANDLE_VALUE || m_lost || !ClearCommError(h, &errors, &status)) {
            Sleep(timeoutMs);
            return;
        }
        if (status.cbInQue > 0)
            return;
        if (!m_waitPending) {
            m_waitOv = OVERLAPPED{};
            m_waitOv.hEvent = m_waitEvent;
            if (WaitCommEvent(h, &m_waitMask, &m_waitOv))
                return;
            if (GetLastError() != ERROR_IO_PENDING) {
                // A driver without receive events: look at the queue once a millisecond.
                const DWORD start = GetTickCount();
                while (GetTickCount() - start < timeoutMs) {
                    Sleep(1);
                    if (!ClearCommError(h, &errors, &status) || status.cbInQue > 0)
                        return;
                }
                return;
            }
            m_waitPending = true;
        }
        // A wait that outlives its time-out stays pending for the next call rather than being
        // cancelled: it ends when a byte arrives or the handle is closed, so no driver's way of
        // cancelling a receive wait is relied on.
        if (WaitForSingleObject(m_waitEvent, timeoutMs) == WAIT_OBJECT_0) {
            DWORD ignored = 0;
            GetOverlappedResult(h, &m_waitOv, &ignored, FALSE);
            m_waitPending = false;
        }
    }

    bool Write(const uint8_t* bytes, size_t count) override {
        HANDLE h = m_h;
        if (h == INVALID_HANDLE_VALUE || m_lost)
            return false;
        OVERLAPPED ov{};
        ov.hEvent = m_ioEvent;
        DWORD n = 0;
        if (!WriteFile(h, bytes, static_cast<DWORD>(count), nullptr, &ov) &&
            GetLastError() != ERROR_IO_PENDING) {
            NoteFailure(h);
            return false;
        }
        // The write time-outs bound this wait.
        if (!GetOverlappedResult(h, &ov, &n, TRUE)) {
            NoteFailure(h);
            return false;
        }
        return n == count;
    }

    void PurgeReceive() override {
        HANDLE h = m_h;
        if (h != INVALID_HANDLE_VALUE)
            PurgeComm(h, PURGE_RXCLEAR);
    }

    void SetBreak(bool on) override {
        HANDLE h = m_h;
        if (h == INVALID_HANDLE_VALUE)
            return;
        if (on)
            SetCommBreak(h);
        else
            ClearCommBreak(h);
    }

    bool Lost() const override { return m_lost; }

private:
    // A failed transfer on a handle whose state can no longer be queried: the device is gone.
    void NoteFailure(HANDLE h) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(h, &errors, &status))
            m_lost = true;
    }

    // Changed under the port's lock; read without it by WaitForInput.
    std::atomic<HANDLE> m_h{INVALID_HANDLE_VALUE};
    HANDLE m_ioEvent;   // reads and writes, which the port's lock keeps to one at a time
    HANDLE m_waitEvent; // the wait for input
    std::mutex m_waitMutex; // guards the wait's state below
    OVERLAPPED m_waitOv{};
    DWORD m_waitMask = 0;
    bool m_waitPending = false;
    std::atomic<bool> m_lost{false};
};

} // namespace

std::unique_ptr<ISerialDevice> CreateSerialDevice() {
    return std::make_unique<WinSerialDevice>();
}

} // namespace azimbra
#endif
