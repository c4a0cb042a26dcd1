// The process-wide clock and virtual time.
#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace azimbra;

TEST(Clock, VirtualTimeMovesOnlyWhenSomeoneSleeps) {
    VirtualClock virtualClock(0xFFFFFFF0u);
    ScopedClock scoped(virtualClock);
    const uint32_t start = TickMs();
    EXPECT_EQ(TickMs(), start);
    SleepMs(400);
    // The tick wraps modulo 2^32 like the system's; differences stay right.
    EXPECT_EQ(static_cast<uint32_t>(TickMs() - start), 400u);
}

TEST(Clock, ScopedClockRestoresThePreviousOne) {
    IClock* before = &Clock();
    {
        VirtualClock virtualClock;
        ScopedClock scoped(virtualClock);
        EXPECT_EQ(&Clock(), &virtualClock);
    }
    EXPECT_EQ(&Clock(), before);
}
