#include "platform/linux/waiter.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/linux/immortal.h"
#include "platform/linux/pollsource.h"
#include "platform/linux/sync.h"
#include "platform/linux/threadstate.h"
#include "platform/linux/timesource.h"
#include "platform/linux/waitable.h"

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
    m_poller.Close();
    auto& pool = Immortal<WaiterPool>();
    const std::lock_guard guard(pool.lock);
    pool.idle.push_back(this);
}

void Waiter::RecheckDeadlines() {
    auto& pool = Immortal<WaiterPool>();
    const std::lock_guard guard(pool.lock);
    for (Waiter& waiter : pool.all) {
        // Changing the word also stops a thread that is just about to enter the kernel.
        if (waiter.ChangeState(kAsleep, kAwake)) waiter.Wake();
    }
}

Waiter::Outcome Waiter::End(DWORD dwResult) {
    uint32_t dwState = m_state.load();
    do {
        if (dwState < kAsleep) return Outcome::kTooLate;
    } while (!m_state.compare_exchange_weak(dwState, dwResult));
    return dwState == kAsleep ? Outcome::kEndedAsleep : Outcome::kEnded;
}

void Waiter::Wake() {
    if (m_bPolls) {
        m_poller.Wake();
    } else {
        FutexWake(m_state, 1);
    }
}

bool Waiter::AnnounceSource() {
    m_bNewSource = true;
    return ChangeState(kAsleep, kAwake);
}

void Waiter::Begin() {
    m_bPolls.store(false, std::memory_order_relaxed);
    m_bNewSource.store(false, std::memory_order_relaxed);
    m_state.store(kAwake, std::memory_order_relaxed);
}

void Waiter::NoteSource(Poller::Id registeredBy) {
    if (registeredBy == m_poller.GetId()) {
        m_bPolls.store(true, std::memory_order_relaxed);
    } else {
        m_bNewSource = true;
    }
}

DWORD Waiter::Await(std::span<Waitable* const> objects, DWORD dwMilliseconds) {
    if (dwMilliseconds == 0 && !m_bPolls && !m_bNewSource) End(WAIT_TIMEOUT);

    Deadline deadline;
    if (dwMilliseconds != INFINITE && !HasEnded()) {
        deadline = MonotonicNow() + std::chrono::milliseconds(dwMilliseconds);
    }
    // Asleep before the clock and the flag are read, so that no change of either is missed.
    while (ChangeState(kAwake, kAsleep)) {
        if (m_bNewSource) {
            ChangeState(kAsleep, kAwake);
            RegisterSources(objects);
        } else if (m_bPolls) {
            SleepInPoller(objects, deadline);
        } else {
            SleepOnFutex(deadline);
        }
    }
    const DWORD dwResult = m_state;
    return dwResult == kFailed ? WAIT_FAILED : dwResult;
}

void Waiter::RegisterSources(std::span<Waitable* const> objects) {
    m_bNewSource = false;
    if (!m_poller.Open()) {
        End(kFailed);
        return;
    }
    m_bPolls = true;
    DWORD dwError = ERROR_SUCCESS;
    for (Waitable* pObject : objects) {
        if (!pObject->RegisterSource(m_poller)) dwError = GetLastError();
    }
    if (dwError == ERROR_SUCCESS) return;

    // A caller that tries again and again is still served by the other sources.
    Poll(objects, 0);
    SetLastError(dwError);
    End(kFailed);
}

void Waiter::SleepOnFutex(Deadline deadline) {
    if (!deadline) {
        FutexWait(m_state, kAsleep);
    } else if (MonotonicNow() < *deadline) {
        const timespec kernelDeadline = ToKernelTime(*deadline);
        FutexWait(m_state, kAsleep, &kernelDeadline);
    } else {
        End(WAIT_TIMEOUT);
    }
    if (!HasEnded()) ChangeState(kAsleep, kAwake);
}

void Waiter::SleepInPoller(std::span<Waitable* const> objects, Deadline deadline) {
    int nMilliseconds = -1;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - MonotonicNow());
        nMilliseconds = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    }
    const bool bSawAll = Poll(objects, nMilliseconds);
    if (nMilliseconds == 0 && bSawAll) End(WAIT_TIMEOUT);
}

// False when more may be ready than one call can report.
bool Waiter::Poll(std::span<Waitable* const> objects, int nMilliseconds) {
    std::array<epoll_event, PollSource::kMaxReports> buffer;
    const auto reports = m_poller.Wait(buffer, nMilliseconds);
    // Awake first, or the events that this thread sets would have it wake itself.
    ChangeState(kAsleep, kAwake);
    PollSource::Deliver(reports, m_poller, objects);
    return reports.size() < buffer.size();
}

}  // namespace platform
