#pragma once

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "framework/zantimer.h"
#include "kestrum/frameunknown.h"
#include "kestrum/timers.h"

// The framework's timer service: the wheel, the thread that polls it and the delivery of expiries.
// It outlives every timer object that it hands out.
class TimerManager final : public FRAMEWORKSDK::CFrameUnknown,
                           public IPvTimerManager,
                           public ITimerAllocator,
                           private ZanTimer<PvTimerNotify>,
                           private VIDIZAVO::WThread {
public:
    explicit TimerManager(IUnknown* pOuter);
    ~TimerManager() override;

    // Both belong to the owner, never to a callback. Timers keep their remaining time while the
    // thread is stopped, and nothing is delivered once Stop has returned.
    BOOL Start();
    void Stop();

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    void MallocTimer(std::shared_ptr<IPvTimer>& timer) override;
    void CreateGroupTimer(std::shared_ptr<IPvGroupTimer>& group, uint8_t bGroup,
                          uint32_t dwCount) override;
    BOOL PrintFreeCount() override;
    BOOL PrintTimers() override;
    void ReleaseTimer(std::shared_ptr<IPvTimer>& timer) override;

    uint32_t SetTimer(uint32_t dwMs, const NotifyInfo* pNotify) override;
    HRESULT KillTimer(uint32_t dwTimerId) override;

    using ZanTimer::GetFreeCount;

private:
    class CTimer;
    class CGroupTimer;

    class MyLock final : public ZanLock {
    public:
        void Lock() override { m_lock.Lock(); }
        void Unlock() override { m_lock.UnLock(); }

    private:
        VIDIZAVO::WLock m_lock;
    };

    static void NotifyTimeout(uint8_t bGroup, uint32_t dwIndex, PvTimerNotify* pNotify);

    BOOL CheckAndStart(ZanTimerKey key, BOOL bRepeat, uint32_t dwMs, const PvTimerNotify* pNotify);
    uint64_t GetClock() override;
    bool MayBlock(const PvTimerNotify& notify) const override;
    DWORD ThreadProc() override;

    // Held throughout a poll, and taken before the wheel's by whoever must not overlap a callback.
    // The sessions use their timers under locks that a callback may need, so they never take it.
    VIDIZAVO::WLock m_callbackLock;
    MyLock m_lock;
};
