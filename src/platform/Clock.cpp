// System clock on std::chrono::steady_clock, and virtual time.
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace azimbra {
namespace {

class SystemClock : public IClock {
public:
    uint32_t TickMs() override {
        using namespace std::chrono;
        return static_cast<uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

} // namespace

IClock& Clock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(IClock* clock) {
    g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

uint32_t VirtualClock::TickMs() { return static_cast<uint32_t>(m_now.load()); }

void VirtualClock::SleepMs(uint32_t ms) {
    // Only the number moves; the thread goes straight on. Yielding here would hand the processor
    // to whatever else the machine runs for a whole time slice at every poll of a read loop,
    // and a session polls thousands of times: on a busy machine it would crawl.
    m_now.fetch_add(ms);
}

ScopedClock::ScopedClock(IClock& clock) : m_previous(&Clock()) { SetClock(&clock); }
ScopedClock::~ScopedClock() { SetClock(m_previous); }

} // namespace azimbra
