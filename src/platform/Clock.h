// The process-wide clock: a millisecond tick and a sleep, replaceable by virtual time in tests.
#pragma once
#include <atomic>
#include <cstdint>

namespace azimbra {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary start; wraps modulo 2^32 like the system tick.
    virtual uint32_t TickMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The clock every part of the program reads. Defaults to the system's monotonic clock.
IClock& Clock();
// Installs another clock for the whole process; nullptr restores the system clock.
// Not for use while other threads read the clock.
void SetClock(IClock* clock);

inline uint32_t TickMs() { return Clock().TickMs(); }
inline void SleepMs(uint32_t ms) { Clock().SleepMs(ms); }

// Virtual time: nothing passes until someone sleeps or advances it. A sleep from any thread moves
// the one shared time forward, so a whole session runs in as long as its computation takes.
class VirtualClock : public IClock {
public:
    explicit VirtualClock(uint32_t start = 1000) : m_now(start) {}
    uint32_t TickMs() override;
    void SleepMs(uint32_t ms) override;
    void Advance(uint32_t ms) { m_now.fetch_add(ms); }

private:
    std::atomic<uint64_t> m_now;
};

// Installs a clock for the lifetime of the object and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(IClock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    IClock* m_previous;
};

} // namespace azimbra
