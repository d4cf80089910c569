#include "framework/timermanager.h"

#include <algorithm>
#include <atomic>

#include "baselib/nomemory.h"
#include "framework/frameworklog.h"
#include "platform/console.h"
#include "platform/format.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr DWORD kPollIntervalMs = 5;
constexpr uint32_t kMinSetTimerMs = 100;
constexpr uint32_t kPrintedSlots = 18000;

// A timer id is the group number above a 24-bit index.
constexpr uint32_t kGroupShift = 24;
constexpr uint32_t kIndexMask = (1U << kGroupShift) - 1;

uint32_t IdOf(ZanTimerKey key) {
    return (uint32_t{key.bGroup} << kGroupShift) + key.dwIndex;
}

bool CallsBack(const PvTimerNotify& notify) {
    return notify.nNotifyMode == NOTIFY_MODE_INTERFACE ||
           notify.nNotifyMode == NOTIFY_MODE_CALLBACK;
}

bool Deliver(const PvTimerNotify& notify, uint32_t dwTimerId) {
    const auto nMessage = static_cast<UINT>(notify.message);
    const auto lParam = static_cast<LPARAM>(notify.lParam);
    switch (notify.nNotifyMode) {
        case NOTIFY_MODE_THREAD_MESSAGE:
            return PostThreadMessageW(static_cast<DWORD>(notify.target), nMessage, dwTimerId,
                                      lParam);
        case NOTIFY_MODE_WINDOW_MESSAGE:
            // Without a window the message would go to the timer thread, which reads none.
            return notify.target &&
                   PostMessageW(reinterpret_cast<HWND>(notify.target), nMessage, dwTimerId, lParam);
        case NOTIFY_MODE_INTERFACE:
            return notify.target &&
                   reinterpret_cast<IWTimer*>(notify.target)->OnTimer(dwTimerId) == S_OK;
        case NOTIFY_MODE_CALLBACK:
            return notify.target &&
                   reinterpret_cast<PvTimerCallback>(notify.target)(
                       notify.message, dwTimerId, notify.lParam, 0, notify.userData);
        default:
            return false;
    }
}

BOOL CallAllocatorCallback(uintptr_t /*message*/, uint32_t dwTimerId, uintptr_t callback,
                           uint32_t /*dwReserved*/, uintptr_t userData) {
    if (!callback) return FALSE;
    reinterpret_cast<TimerAllocatorCallback>(callback)(dwTimerId, userData);
    return TRUE;
}

PvTimerNotify ToTimerNotify(const NotifyInfo& info) {
    PvTimerNotify notify{info.nNotifyMode, info.target, info.message, info.userData};
    if (info.nNotifyMode == NOTIFY_MODE_CALLBACK) {
        notify.target = reinterpret_cast<uintptr_t>(&CallAllocatorCallback);
        notify.lParam = info.target;
    }
    return notify;
}

// Empty when there is no memory.
template <typename T, typename... Args>
std::shared_ptr<T> TryMakeShared(Args&&... args) {
    return VIDIZAVO::UnlessOutOfMemory<std::shared_ptr<T>>(
        nullptr, [&] { return std::make_shared<T>(std::forward<Args>(args)...); });
}

}  // namespace

class TimerManager::CTimer final : public IPvTimer {
public:
    CTimer(TimerManager& manager, uint32_t dwIndex)
        : m_manager(manager), m_key{.dwIndex = dwIndex} {}
    ~CTimer() override {
        WAutoLock lock(CallbackLock());
        m_manager.FreeTimer(m_key.dwIndex);
    }

    BOOL Start(BOOL bRepeat, uint32_t dwMs, const PvTimerNotify* pNotify) override {
        if (pNotify && CallsBack(*pNotify)) m_bCallsBack = true;
        WAutoLock lock(CallbackLock());
        return m_manager.CheckAndStart(m_key, bRepeat, dwMs, pNotify);
    }
    BOOL Stop() override {
        WAutoLock lock(CallbackLock());
        return m_manager.StopTimer(m_key);
    }
    BOOL IsRunning() override {
        WAutoLock lock(CallbackLock());
        return m_manager.IsTimerRunning(m_key);
    }
    BOOL IsMyId(uint32_t dwTimerId) override { return dwTimerId == IdOf(m_key); }

private:
    // Null while the timer has only ever posted messages.
    VIDIZAVO::WLock* CallbackLock() { return m_bCallsBack ? &m_manager.m_callbackLock : nullptr; }

    TimerManager& m_manager;
    const ZanTimerKey m_key;
    std::atomic<bool> m_bCallsBack = false;
};

class TimerManager::CGroupTimer final : public IPvGroupTimer {
public:
    CGroupTimer(TimerManager& manager, uint8_t bGroup) : m_manager(manager), m_bGroup(bGroup) {}
    ~CGroupTimer() override {
        WAutoLock lock(&m_manager.m_callbackLock);
        m_manager.ReleaseGroup(m_bGroup);
    }

    BOOL Start(uint16_t wIndex, BOOL bRepeat, uint32_t dwMs,
               const PvTimerNotify* pNotify) override {
        WAutoLock lock(&m_manager.m_callbackLock);
        return m_manager.CheckAndStart({m_bGroup, wIndex}, bRepeat, dwMs, pNotify);
    }
    BOOL Stop(uint16_t wIndex) override {
        WAutoLock lock(&m_manager.m_callbackLock);
        return m_manager.StopTimer({m_bGroup, wIndex});
    }
    BOOL IsRunning(uint16_t wIndex) override {
        WAutoLock lock(&m_manager.m_callbackLock);
        return m_manager.IsTimerRunning({m_bGroup, wIndex});
    }
    BOOL IsMyId(uint32_t dwTimerId) override { return dwTimerId >> kGroupShift == m_bGroup; }
    uint16_t IndexOf(uint32_t dwTimerId) override { return static_cast<uint16_t>(dwTimerId); }

private:
    TimerManager& m_manager;
    const uint8_t m_bGroup;
};

TimerManager::TimerManager(IUnknown* pOuter)
    : CFrameUnknown(L"TimerManager", pOuter), ZanTimer(NotifyTimeout, &m_lock) {}

TimerManager::~TimerManager() {
    Stop();
}

BOOL TimerManager::Start() {
    AlignToClock();
    return StartThread(TRUE, nullptr);
}

void TimerManager::Stop() {
    StopThread();
}

HRESULT TimerManager::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IPvTimerManager) {
        return FRAMEWORKSDK::GetInterface(static_cast<IPvTimerManager*>(this), ppv);
    }
    if (iid == IID_ITimerAllocator) {
        return FRAMEWORKSDK::GetInterface(static_cast<ITimerAllocator*>(this), ppv);
    }
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

void TimerManager::MallocTimer(std::shared_ptr<IPvTimer>& timer) {
    const uint32_t dwIndex = AllocTimer();
    timer.reset();
    if (dwIndex == kNoTimer) return;
    timer = TryMakeShared<CTimer>(*this, dwIndex);
    if (!timer) FreeTimer(dwIndex);
}

void TimerManager::CreateGroupTimer(std::shared_ptr<IPvGroupTimer>& group, uint8_t bGroup,
                                    uint32_t dwCount) {
    const bool bCreated = CreateGroup(bGroup, static_cast<uint16_t>(dwCount));
    group.reset();
    if (!bCreated) return;
    group = TryMakeShared<CGroupTimer>(*this, bGroup);
    if (!group) ReleaseGroup(bGroup);
}

BOOL TimerManager::PrintFreeCount() {
    ZanAutoLock lock(&m_lock);
    platform::WriteToConsole(
        platform::Format("\r\nFree Timer node num = %d--------------\r\n", GetFreeCount()));
    return TRUE;
}

BOOL TimerManager::PrintTimers() {
    // What is started during a poll is in no slot until its end.
    WAutoLock callbackLock(&m_callbackLock);
    ZanAutoLock lock(&m_lock);
    platform::WriteToConsole("\r\n  trackid  grpnum  grp-idx  timerid  len(ms)\r\n");
    ForEachTimer(kPrintedSlots, [](auto... columns) {
        platform::WriteToConsole(platform::Format("  %7d  %6d  %7d  %7d  %7d\r\n", columns...));
    });
    return TRUE;
}

void TimerManager::ReleaseTimer(std::shared_ptr<IPvTimer>& timer) {
    timer.reset();
}

uint32_t TimerManager::SetTimer(uint32_t dwMs, const NotifyInfo* pNotify) {
    if (!pNotify || dwMs == 0) return 0;
    ZanAutoLock lock(&m_lock);
    const ZanTimerKey key{.dwIndex = AllocTimer()};
    if (key.dwIndex == kNoTimer) return 0;
    if (!StartTimer(key, true, std::max(dwMs, kMinSetTimerMs), ToTimerNotify(*pNotify))) {
        FreeTimer(key.dwIndex);
        return 0;
    }
    return IdOf(key);
}

HRESULT TimerManager::KillTimer(uint32_t dwTimerId) {
    WAutoLock lock(&m_callbackLock);
    return dwTimerId != 0 && FreeTimer(dwTimerId & kIndexMask) ? S_OK : E_UNEXPECTED;
}

void TimerManager::NotifyTimeout(uint8_t bGroup, uint32_t dwIndex, PvTimerNotify* pNotify) {
    if (Deliver(*pNotify, IdOf({bGroup, dwIndex}))) return;
    FRAMEWORK_LOG(
        "Failed to notify timer out event, Notify.nNotifyMode: %d, groupnum = %d, id_idx = %d, result: %d.\n",
        pNotify->nNotifyMode, bGroup, dwIndex, FALSE);
}

BOOL TimerManager::CheckAndStart(ZanTimerKey key, BOOL bRepeat, uint32_t dwMs,
                                 const PvTimerNotify* pNotify) {
    if (!pNotify || (bRepeat != FALSE && bRepeat != TRUE)) return FALSE;
    return StartTimer(key, bRepeat, dwMs, *pNotify);
}

uint64_t TimerManager::GetClock() {
    return timeGetTime();
}

bool TimerManager::MayBlock(const PvTimerNotify& notify) const {
    return CallsBack(notify);
}

DWORD TimerManager::ThreadProc() {
    while (WaitForStop(kPollIntervalMs) != kWaitStop) {
        WAutoLock lock(&m_callbackLock);
        Poll();
    }
    return 0;
}
