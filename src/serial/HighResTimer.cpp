// The shared running clock on the program's millisecond tick.
#include "serial/HighResTimer.h"

#include "platform/Clock.h"

#include <algorithm>
#include <mutex>

namespace azimbra {

namespace {

// Kept in whole milliseconds: the ticks are whole milliseconds, and adding them up as fractions
// of a second in floating point would let the truncation to milliseconds drop one now and then.
// The tiny lock keeps two threads from counting the same ticks twice.
std::mutex g_clockMutex;
uint32_t g_baseTick = 0;
uint64_t g_runningMs = 0;

} // namespace

// Raising the thread's priority around the tick read is left out: it guards a coarse system
// timer against preemption, and the monotonic clock read here needs no such help.
double CHighResTimer::GetTime() {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    const uint32_t now = TickMs();
    g_runningMs += static_cast<uint32_t>(now - g_baseTick);
    g_baseTick = now;
    m_lastTick = now;
    return static_cast<double>(g_runningMs) / 1000.0;
}

double CHighResTimer::GetStamp(double start) const {
    const uint32_t elapsed = std::min<uint32_t>(TickMs() - m_lastTick, 9999u);
    return start + static_cast<double>(elapsed) / 10000000.0;
}

void CHighResTimer::ResetBase() {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_baseTick = TickMs();
}

} // namespace azimbra
