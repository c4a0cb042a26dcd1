// CCriticalSection: a recursive lock, as the system's critical sections are, and its guard.
#pragma once
#include <mutex>

namespace azimbra {

class CCriticalSection {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

    // For std::lock_guard and std::unique_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    // Recursive: a thread that holds the lock may take it again (a handler that calls another).
    std::recursive_mutex m_mutex;
};

using CLockGuard = std::lock_guard<CCriticalSection>;

} // namespace azimbra
