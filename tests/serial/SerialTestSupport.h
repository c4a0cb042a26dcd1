// Test helpers for the serial port: a private settings folder with its own device map, a
// pseudo-terminal whose master side plays the instrument, and a scripted fake device.
#pragma once
#include "ScratchFolder.h"

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/SerialDevice.h"
#include "platform/SerialDeviceTermios.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace azimbra::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A temp folder that is removed with the object.
using TempDir = azimbra::test::TempFolder;

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Points XDG_CONFIG_HOME at a temp folder for the object's lifetime, so the device map the
// port reads is a private one.
class PrivateSettings {
public:
    PrivateSettings() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old;
        ::setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    }
    ~PrivateSettings() {
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

    void WriteMap(const std::string& text) const {
        WriteText(GetSettingsFolder() + "/ComPorts.txt", text);
    }
    const std::string& Dir() const { return m_dir.Path(); }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

// The master side of a pseudo-terminal: what the instrument would send and receive.
class PtyMaster {
public:
    PtyMaster() {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd >= 0 && ::grantpt(m_fd) == 0 && ::unlockpt(m_fd) == 0)
            if (const char* name = ::ptsname(m_fd))
                m_slave = name;
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~PtyMaster() { HangUp(); }
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    int Fd() const { return m_fd; }
    const std::string& SlavePath() const { return m_slave; }
    void HangUp() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool Send(const Bytes& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            pollfd p{m_fd, POLLOUT, 0};
            // The far side may be slow to drain on a busy machine; only a dead one stops this.
            if (::poll(&p, 1, 60000) <= 0)
                return false;
        }
        return true;
    }
    bool Send(const std::string& text) const { return Send(ToBytes(text)); }

    // Collects until `count` bytes arrived or `limitMs` passed.
    Bytes Receive(size_t count, int limitMs) const {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (got.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            uint8_t chunk[4096];
            ssize_t n = ::read(m_fd, chunk, std::min(sizeof(chunk), count - got.size()));
            if (n > 0)
                got.insert(got.end(), chunk, chunk + n);
            else
                ::usleep(1000);
        }
        return got;
    }

private:
    int m_fd = -1;
    std::string m_slave;
};

// A device that plays back scripted chunks and records what the port asks of it.
struct FakeDeviceState {
    std::mutex mutex;
    std::deque<Bytes> chunks; // one per Read; longer ones are split at the requested count
    Bytes written;
    int opens = 0;
    int purges = 0;
    int openError = 0;
    std::string path;
    SerialLineSettings settings;
    termios lineState{}; // the driver's state after the settings were applied
    std::vector<std::pair<bool, uint32_t>> breaks; // on/off and the tick it happened
    VirtualClock* clock = nullptr;
    uint32_t msPerRead = 0; // virtual time a read takes
    std::vector<std::string> log;
};

class FakeDevice : public ISerialDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeDeviceState> state) : m_s(std::move(state)) {}

    int Open(const std::string& path, const SerialLineSettings& settings) override {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        m_s->log.push_back("open");
        if (m_s->openError)
            return m_s->openError;
        ++m_s->opens;
        m_s->path = path;
        m_s->settings = settings;
        m_s->lineState = termios{};
        ApplyLineSettings(settings, m_s->lineState);
        m_open = true;
        return 0;
    }
    void Close() override {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        if (m_open)
            m_s->log.push_back("close");
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    size_t Read(uint8_t* bytes, size_t maxCount) override {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        if (m_s->clock && m_s->msPerRead)
            m_s->clock->Advance(m_s->msPerRead);
        if (m_s->chunks.empty())
            return 0;
        Bytes& front = m_s->chunks.front();
        size_t n = std::min(maxCount, front.size());
        std::copy(front.begin(), front.begin() + long(n), bytes);
        front.erase(front.begin(), front.begin() + long(n));
        if (front.empty())
            m_s->chunks.pop_front();
        return n;
    }
    bool Write(const uint8_t* bytes, size_t count) override {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        m_s->written.insert(m_s->written.end(), bytes, bytes + count);
        m_s->log.push_back("write");
        return true;
    }
    void PurgeReceive() override {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        ++m_s->purges;
        m_s->chunks.clear();
        m_s->log.push_back("purge");
    }
    void SetBreak(bool on) override {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        m_s->breaks.push_back({on, TickMs()});
        m_s->log.push_back(on ? "break on" : "break off");
    }
    bool Lost() const override { return false; }

private:
    std::shared_ptr<FakeDeviceState> m_s;
    bool m_open = false;
};

} // namespace azimbra::test
