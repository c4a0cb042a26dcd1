// CHighResTimer: the process-wide running clock that stamps the reads of every port.
#pragma once
#include <cstdint>

namespace azimbra {

// The running clock (seconds, from 0, never reset) advances by the ticks between one read of it
// and the next; the base tick is shared by all timers and reset at every successful Open, so the
// time while no port is open is not counted.
class CHighResTimer {
public:
    // Advances the running clock to now and returns it in whole milliseconds (as seconds).
    double GetTime();
    // start + the milliseconds since this timer's last GetTime (capped at 9999) / 10,000,000:
    // a read's own duration below the millisecond digits of its start.
    double GetStamp(double start) const;
    // Sets the shared base tick to now.
    static void ResetBase();

private:
    uint32_t m_lastTick = 0;
};

} // namespace azimbra
