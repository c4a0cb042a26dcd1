// A simulated instrument on an in-process port, on virtual time, for exchange tests.
#pragma once
#include <string>
#include <vector>

#include "link/KobCodec.h"
#include "platform/Clock.h"
#include "sim/SimInstrument.h"
#include "sim/SimPort.h"

namespace azimbra::test {

// Members are built in declaration order, so the clock and its ScopedClock exist before the
// instrument and port and are destroyed after them; port is built from instrument, so instrument
// must come first.
struct SimSession {
    explicit SimSession(SimConfig config = {}, bool open = true)
        : instrument(std::move(config)), port(instrument) {
        // Passing open as false leaves the port closed for tests that open it themselves.
        if (open)
            port.Open(0, nullptr, 0);
    }
    VirtualClock clock;
    ScopedClock scoped{clock};
    CSimInstrument instrument;
    CSimPort port;
};

// BuildRequest reports the frame length and a wait; the wait is dropped and exactly length bytes
// are returned, so the string can be compared with the entries in Writes().
inline std::string RequestBytes(uint8_t id) {
    KobFrame f{};
    uint32_t length = 0, wait = 0;
    BuildRequest(id, f, length, wait);
    return std::string(f.begin(), f.begin() + length);
}

inline std::string RequestBytes(uint8_t id, const KobElementMasks& masks) {
    KobFrame f{};
    uint32_t length = 0, wait = 0;
    BuildRequest(id, masks, f, length, wait);
    return std::string(f.begin(), f.begin() + length);
}

} // namespace azimbra::test
