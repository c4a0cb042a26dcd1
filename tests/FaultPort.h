// A port that forwards to another one and lets a test fail, throw on or swallow chosen writes.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "serial/IPort.h"

namespace azimbra::test {

// Forwards to another port; lets a test fail or throw on chosen writes.
class CFaultPort : public IPort {
public:
    explicit CFaultPort(IPort& inner) : m_inner(inner) {}
    // Called before every write; a non-zero result is returned instead of writing.
    std::function<int32_t(const std::string& bytes)> beforeWrite;
    // While set, writes report success but never reach the instrument: it falls silent.
    std::atomic<bool> silentLine{false};

    int32_t SetSettings(uint32_t s, const SerialSettings* p, uint32_t r) override {
        return m_inner.SetSettings(s, p, r);
    }
    int32_t GetSettings(uint32_t* s, SerialSettings** p) override {
        return m_inner.GetSettings(s, p);
    }
    int32_t ShowSettingsDialog(int32_t show) override { return m_inner.ShowSettingsDialog(show); }
    int32_t Open(uint32_t s, const SerialSettings* p, uint32_t r) override {
        return m_inner.Open(s, p, r);
    }
    int32_t Close() override { return m_inner.Close(); }
    int32_t Read(uint32_t m, uint32_t* c, uint8_t** b) override { return m_inner.Read(m, c, b); }
    int32_t Write(uint32_t count, const uint8_t* bytes) override {
        if (beforeWrite) {
            const int32_t rc = beforeWrite(std::string(bytes, bytes + count));
            if (rc != kS_OK)
                return rc;
        }
        if (silentLine.load())
            return kS_OK;
        return m_inner.Write(count, bytes);
    }
    int32_t SendBreak() override { return m_inner.SendBreak(); }
    int32_t GetPortName(char16_t** name) override { return m_inner.GetPortName(name); }
    int32_t Command(const char16_t* n, uint32_t r, uint32_t* c, void** d, uint32_t r1, uint32_t r2,
                    uint32_t r3, uint32_t r4) override {
        return m_inner.Command(n, r, c, d, r1, r2, r3, r4);
    }
    int32_t ReadTimed(uint32_t m, double* s, uint32_t* c, uint8_t** b) override {
        return m_inner.ReadTimed(m, s, c, b);
    }
    int32_t WaitForString(const char* t, uint32_t l, uint32_t* c, uint8_t** b,
                          uint8_t* f) override {
        return m_inner.WaitForString(t, l, c, b, f);
    }
    int32_t ReadUntil(const char* t, uint32_t l, uint32_t* c, uint8_t** b, uint8_t* f) override {
        return m_inner.ReadUntil(t, l, c, b, f);
    }

private:
    IPort& m_inner;
};

} // namespace azimbra::test
