#include <map>
#include <memory>
#include <mutex>

#include "platform/linux/immortal.h"
#include "platform/linux/timesource.h"
#include "platform/thread.h"

namespace {

constexpr TIMECAPS kCaps = {.wPeriodMin = 1, .wPeriodMax = 1'000'000};

MMRESULT CheckPeriod(UINT nPeriodMs) {
    const bool bValid = nPeriodMs >= kCaps.wPeriodMin && nPeriodMs <= kCaps.wPeriodMax;
    return bValid ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

// Shared by the table and the timer's thread, and constant once both have it.
struct Timer {
    Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() {
        CloseHandle(hThread);
        CloseHandle(hKilled);
    }

    UINT nId = 0;
    UINT nFlags = 0;
    std::chrono::milliseconds period{};
    LPTIMECALLBACK pfnCallback = nullptr;
    DWORD_PTR user = 0;
    HANDLE hKilled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hThread = nullptr;
    DWORD dwThreadId = 0;
    const std::chrono::nanoseconds start = platform::MonotonicNow();
};

class TimerTable {
public:
    UINT Start(const std::shared_ptr<Timer>& pTimer) {
        // The new thread looks its timer up, so it waits here until the record is complete.
        const std::lock_guard lock(m_lock);
        do {
            pTimer->nId = ++m_nLastId;
        } while (pTimer->nId == 0 || m_timers.contains(pTimer->nId));
        pTimer->hThread =
            CreateThread(nullptr, 0, Run, reinterpret_cast<void*>(UINT_PTR{pTimer->nId}), 0,
                         &pTimer->dwThreadId);
        if (!pTimer->hThread) return 0;
        m_timers.emplace(pTimer->nId, pTimer);
        return pTimer->nId;
    }

    std::shared_ptr<Timer> Remove(UINT nId) {
        const std::lock_guard lock(m_lock);
        const auto node = m_timers.extract(nId);
        return node ? node.mapped() : nullptr;
    }

private:
    std::shared_ptr<Timer> Find(UINT nId) {
        const std::lock_guard lock(m_lock);
        const auto found = m_timers.find(nId);
        return found != m_timers.end() ? found->second : nullptr;
    }

    static bool AwaitDue(const Timer& timer, std::chrono::nanoseconds due) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(due - platform::MonotonicNow()).count();
        return WaitForSingleObject(timer.hKilled, left > 0 ? left : 0) == WAIT_TIMEOUT;
    }

    static DWORD WINAPI Run(void* pId) {
        auto& table = platform::Immortal<TimerTable>();
        const auto pTimer = table.Find(reinterpret_cast<UINT_PTR>(pId));
        if (!pTimer) return 0;
        // Counted from the start, so that a late callback does not delay the ones after it.
        for (auto due = pTimer->start + pTimer->period; AwaitDue(*pTimer, due);
             due += pTimer->period) {
            pTimer->pfnCallback(pTimer->nId, 0, pTimer->user, 0, 0);
            if (!(pTimer->nFlags & TIME_PERIODIC)) break;
        }
        table.Remove(pTimer->nId);
        return 0;
    }

    std::mutex m_lock;
    std::map<UINT, std::shared_ptr<Timer>> m_timers;  // Guarded by m_lock.
    UINT m_nLastId = 0;                               // Guarded by m_lock.
};

}  // namespace

MMRESULT timeGetDevCaps(TIMECAPS* pCaps, UINT nSize) {
    if (!pCaps || nSize < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    *pCaps = kCaps;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT nPeriodMs) {
    return CheckPeriod(nPeriodMs);
}

MMRESULT timeEndPeriod(UINT nPeriodMs) {
    return CheckPeriod(nPeriodMs);
}

MMRESULT timeSetEvent(UINT nDelayMs, UINT, LPTIMECALLBACK pfnCallback, DWORD_PTR user,
                      UINT nFlags) {
    if (!pfnCallback || CheckPeriod(nDelayMs) != TIMERR_NOERROR) return 0;
    const auto pTimer = std::make_shared<Timer>();
    if (!pTimer->hKilled) return 0;
    pTimer->nFlags = nFlags;
    pTimer->period = std::chrono::milliseconds(nDelayMs);
    pTimer->pfnCallback = pfnCallback;
    pTimer->user = user;
    return platform::Immortal<TimerTable>().Start(pTimer);
}

MMRESULT timeKillEvent(UINT nTimerId) {
    const auto pTimer = platform::Immortal<TimerTable>().Remove(nTimerId);
    if (!pTimer) return TIMERR_NOCANDO;
    SetEvent(pTimer->hKilled);
    if ((pTimer->nFlags & TIME_KILL_SYNCHRONOUS) && pTimer->dwThreadId != GetCurrentThreadId()) {
        WaitForSingleObject(pTimer->hThread, INFINITE);
    }
    return TIMERR_NOERROR;
}
