// The sleeping side of a wait. Internal to the Linux layer.
#pragma once

#include <array>

#include "platform/linux/futex.h"
#include "platform/linux/types.h"

namespace platform {

// A thread's waits, one at a time. Whoever ends a wait first decides its result.
//
// Only Await() and Wake() know how the thread sleeps. Waiters pass from ended threads to new ones
// and are never freed, so a late Wake() is at worst a needless one.
class alignas(64) Waiter {
public:
    enum class Outcome { kTooLate, kEnded, kEndedAsleep };

    static Waiter& Current();

    // Makes every sleeping thread look at the clock again.
    static void RecheckDeadlines();

    // For the waiter's own thread.
    void Begin() { m_state.store(kAwake, std::memory_order_relaxed); }
    bool HasEnded() const { return m_state.load(std::memory_order_relaxed) < kAsleep; }
    DWORD Await(DWORD dwMilliseconds);  // The result given to End(), or WAIT_TIMEOUT.
    void OnThreadEnd();

    // For any thread. After kEndedAsleep the caller owes a Wake().
    Outcome End(DWORD dwResult);
    void Wake() { FutexWake(m_state, 1); }

private:
    // Any lower value is the result of a wait that has ended.
    static constexpr uint32_t kAsleep = 0xFFFFFFFE;
    static constexpr uint32_t kAwake = 0xFFFFFFFF;

    FutexWord m_state{0};
};

// Wakes its waiters when it goes out of scope. Declare it before taking a lock, so that the woken
// threads do not run straight into that lock.
class WakeList {
public:
    WakeList() = default;
    WakeList(const WakeList&) = delete;
    WakeList& operator=(const WakeList&) = delete;
    ~WakeList() { WakeAll(); }

    void Add(Waiter& waiter) {
        if (m_nCount == m_waiters.size()) WakeAll();
        m_waiters[m_nCount++] = &waiter;
    }

private:
    static constexpr size_t kCapacity = 8;

    void WakeAll() {
        for (size_t i = 0; i < m_nCount; ++i) {
            m_waiters[i]->Wake();
        }
        m_nCount = 0;
    }

    std::array<Waiter*, kCapacity> m_waiters;
    size_t m_nCount = 0;
};

}  // namespace platform
