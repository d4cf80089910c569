#include "platform/linux/waiter.h"

#include <deque>
#include <mutex>
#include <vector>

#include "platform/linux/immortal.h"
#include "platform/linux/sync.h"
#include "platform/linux/threadstate.h"
#include "platform/linux/timesource.h"

namespace platform {
namespace {

struct WaiterPool {
    std::mutex lock;
    std::deque<Waiter> all;     // Guarded by lock.
    std::vector<Waiter*> idle;  // Guarded by lock.

    Waiter* Take() {
        const std::lock_guard guard(lock);
        if (idle.empty()) return &all.emplace_back();
        Waiter* pWaiter = idle.back();
        idle.pop_back();
        return pWaiter;
    }
};

}  // namespace

Waiter& Waiter::Current() {
    Waiter* pWaiter = ThreadState<Waiter>::Get();
    return pWaiter ? *pWaiter : ThreadState<Waiter>::Set(Immortal<WaiterPool>().Take());
}

void Waiter::OnThreadEnd() {
    auto& pool = Immortal<WaiterPool>();
    const std::lock_guard guard(pool.lock);
    pool.idle.push_back(this);
}

void Waiter::RecheckDeadlines() {
    auto& pool = Immortal<WaiterPool>();
    const std::lock_guard guard(pool.lock);
    for (Waiter& waiter : pool.all) {
        // Changing the word also stops a thread that is just about to enter the kernel.
        uint32_t dwState = kAsleep;
        if (waiter.m_state.compare_exchange_strong(dwState, kAwake)) waiter.Wake();
    }
}

Waiter::Outcome Waiter::End(DWORD dwResult) {
    uint32_t dwState = m_state.load();
    do {
        if (dwState < kAsleep) return Outcome::kTooLate;
    } while (!m_state.compare_exchange_weak(dwState, dwResult));
    return dwState == kAsleep ? Outcome::kEndedAsleep : Outcome::kEnded;
}

DWORD Waiter::Await(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) End(WAIT_TIMEOUT);
    if (HasEnded()) return m_state;

    const bool bTimed = dwMilliseconds != INFINITE;
    std::chrono::nanoseconds deadline = std::chrono::milliseconds(dwMilliseconds);
    if (bTimed) deadline += MonotonicNow();
    for (;;) {
        // Asleep before the clock is read, so that no step of the test clock is missed.
        uint32_t dwState = kAwake;
        m_state.compare_exchange_strong(dwState, kAsleep);
        if (dwState < kAsleep) return dwState;

        if (!bTimed) {
            FutexWait(m_state, kAsleep);
        } else if (MonotonicNow() < deadline) {
            const timespec kernelDeadline = ToKernelTime(deadline);
            FutexWait(m_state, kAsleep, &kernelDeadline);
        } else {
            End(WAIT_TIMEOUT);
        }
    }
}

}  // namespace platform
