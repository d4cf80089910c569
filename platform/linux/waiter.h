// The sleeping side of a wait. Internal to the Linux layer.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <span>

#include "platform/linux/cacheline.h"
#include "platform/linux/futex.h"
#include "platform/linux/poller.h"
#include "platform/linux/types.h"

namespace platform {

class Waitable;

// A thread's waits, one at a time. Whoever ends a wait first decides its result.
//
// The thread sleeps on a futex, or in its own epoll set when one of the objects has a PollSource.
// Waiters pass from ended threads to new ones and are never freed, so a late Wake() is at worst a
// needless one.
class alignas(kCacheLineSize) Waiter {
public:
    enum class Outcome { kTooLate, kEnded, kEndedAsleep };

    static Waiter& Current();

    // Makes every sleeping thread look at the clock again.
    static void RecheckDeadlines();

    // For the waiter's own thread.
    void Begin();
    bool HasEnded() const { return m_state.load(std::memory_order_relaxed) < kAsleep; }
    void OnThreadEnd();
    bool OpenPoller() { return m_poller.Open(); }

    // One of the objects has a source, which that poller was the last to register.
    void NoteSource(Poller::Id registeredBy);

    // The result given to End(), WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
    DWORD Await(std::span<Waitable* const> objects, DWORD dwMilliseconds);

    // For any thread. After kEndedAsleep the caller owes a Wake().
    Outcome End(DWORD dwResult);
    void Wake();

    // For any thread: one of the objects has got a source. After true the caller owes a Wake().
    bool AnnounceSource();

private:
    using Deadline = std::optional<std::chrono::nanoseconds>;

    // Any lower value is the result of a wait that has ended.
    static constexpr uint32_t kAsleep = 0xFFFFFFFE;
    static constexpr uint32_t kAwake = 0xFFFFFFFF;
    static constexpr uint32_t kFailed = kAsleep - 1;

    bool ChangeState(uint32_t dwFrom, uint32_t dwTo) {
        return m_state.compare_exchange_strong(dwFrom, dwTo);
    }

    void RegisterSources(std::span<Waitable* const> objects);
    void SleepOnFutex(Deadline deadline);
    void SleepInPoller(std::span<Waitable* const> objects, Deadline deadline);
    bool Poll(std::span<Waitable* const> objects, int nMilliseconds);

    FutexWord m_state{0};
    std::atomic<bool> m_bPolls = false;  // How this wait sleeps. Changes only while it is awake.
    std::atomic<bool> m_bNewSource = false;
    Poller m_poller;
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
