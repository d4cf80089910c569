#pragma once

#include <cstdint>
#include <memory>

#include "kestrum/timers.h"
#include "sessionmanager/session/sessiontiming.h"

// When a connected session sends heartbeats, and when its peer has been silent for too long. The
// owner does the sending. Not thread-safe: the session's lock guards it.
class Heartbeat {
public:
    enum class Action { kNone, kSend, kTimeOut };

    Heartbeat() = default;
    // The intervals and the notify record are the owner's, and outlive this object.
    Heartbeat(std::shared_ptr<IPvTimer> pBeatTimer, std::shared_ptr<IPvTimer> pWaitTimer,
              const TimerSet* pIntervals, const PvTimerNotify* pNotify);

    void Start(uint32_t dwNow);
    void Stop();
    void MarkAlive(uint32_t dwNow);

    // For any timer id, also that of a timer which has been stopped since it expired.
    Action OnTimer(uint32_t dwTimerID, uint32_t dwNow);

private:
    void StopWaiting();
    void SetFastRetry(bool bFast);

    std::shared_ptr<IPvTimer> m_pBeatTimer;
    std::shared_ptr<IPvTimer> m_pWaitTimer;
    const TimerSet* m_pIntervals = nullptr;
    const PvTimerNotify* m_pNotify = nullptr;
    uint32_t m_dwAliveTick = 0;
    bool m_bRunning = false;
    bool m_bWaiting = false;  // a heartbeat has had no sign of life after it
    bool m_bFastRetry = false;
};
