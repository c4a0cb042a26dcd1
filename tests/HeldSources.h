// Sample sources that hold the instrument still: on virtual time a run goes on as fast as the
// processor allows, so a test that looks at something else meanwhile must stop the turning where
// the run could otherwise cover the chart and end a cycle of its own.
#pragma once
#include <algorithm>
#include <atomic>

#include "sim/SampleSource.h"

namespace azimbra::test {

// Plays another source up to a moment of virtual time and holds the instrument still there after:
// the sampling thread runs on while a test looks at the window, and what it shows stays that
// moment's state however long the test takes to look.
class CHoldAfter : public ISampleSource {
public:
    CHoldAfter(ISampleSource& inner, double seconds) : m_inner(inner), m_seconds(seconds) {}
    void Sample(double timeSeconds, const KobCalData& calibrationInForce,
                KobDataElements& out) override {
        m_inner.Sample(std::min(timeSeconds, m_seconds), calibrationInForce, out);
    }

private:
    ISampleSource& m_inner;
    double m_seconds;
};

// Plays another source until Hold(), then keeps the instrument still at the moment of the first
// sample after it: on virtual time a run goes on as fast as the processor allows, and could cover
// the chart again while a test is busy elsewhere.
class CHoldWhenTold : public ISampleSource {
public:
    explicit CHoldWhenTold(ISampleSource& inner) : m_inner(inner) {}
    void Hold() { m_hold.store(true); }
    void Sample(double timeSeconds, const KobCalData& calibrationInForce,
                KobDataElements& out) override {
        if (m_hold.load()) {
            if (m_heldAt < 0)
                m_heldAt = timeSeconds;
            timeSeconds = m_heldAt;
        }
        m_inner.Sample(timeSeconds, calibrationInForce, out);
    }

private:
    ISampleSource& m_inner;
    std::atomic<bool> m_hold{false};
    double m_heldAt = -1; // only the instrument's side touches it, under the port's lock
};

// Holds the instrument still at the inner source's start until released, then plays the inner
// source from the moment of release: what happens in the run starts when the test says so.
class CHoldUntilReleased : public ISampleSource {
public:
    explicit CHoldUntilReleased(ISampleSource& inner) : m_inner(inner) {}
    void Release() { m_released.store(true); }
    void Sample(double timeSeconds, const KobCalData& calibrationInForce,
                KobDataElements& out) override {
        if (!m_released.load()) {
            m_inner.Sample(0.0, calibrationInForce, out);
            return;
        }
        if (m_start < 0)
            m_start = timeSeconds;
        m_inner.Sample(timeSeconds - m_start, calibrationInForce, out);
    }

private:
    ISampleSource& m_inner;
    std::atomic<bool> m_released{false};
    double m_start = -1; // only the sampling side touches it
};

} // namespace azimbra::test
