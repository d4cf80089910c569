#include "sessionmanager/session/heartbeat.h"

#include <utility>

Heartbeat::Heartbeat(std::shared_ptr<IPvTimer> pBeatTimer, std::shared_ptr<IPvTimer> pWaitTimer,
                     const TimerSet* pIntervals, const PvTimerNotify* pNotify)
    : m_pBeatTimer(std::move(pBeatTimer)),
      m_pWaitTimer(std::move(pWaitTimer)),
      m_pIntervals(pIntervals),
      m_pNotify(pNotify) {}

void Heartbeat::Start(uint32_t dwNow) {
    m_bRunning = true;
    m_dwAliveTick = dwNow;
    SetFastRetry(false);
}

void Heartbeat::Stop() {
    if (std::exchange(m_bRunning, false)) m_pBeatTimer->Stop();
    m_bFastRetry = false;
    StopWaiting();
}

void Heartbeat::MarkAlive(uint32_t dwNow) {
    m_dwAliveTick = dwNow;
    StopWaiting();
    if (m_bFastRetry) SetFastRetry(false);
}

Heartbeat::Action Heartbeat::OnTimer(uint32_t dwTimerID, uint32_t dwNow) {
    if (m_bRunning && m_pBeatTimer->IsMyId(dwTimerID)) {
        // Asking the timer, not the flag: the message of its last expiry may have been lost.
        if (!m_pWaitTimer->IsRunning()) {
            m_pWaitTimer->Start(FALSE, m_pIntervals->dwHeartbeatWaitMs, m_pNotify);
        }
        m_bWaiting = true;
        return Action::kSend;
    }
    if (!m_bWaiting || !m_pWaitTimer->IsMyId(dwTimerID)) return Action::kNone;

    if (dwNow - m_dwAliveTick > m_pIntervals->dwHeartbeatTimeoutMs) return Action::kTimeOut;
    if (!m_bFastRetry) SetFastRetry(true);
    return Action::kNone;
}

void Heartbeat::StopWaiting() {
    if (std::exchange(m_bWaiting, false)) m_pWaitTimer->Stop();
}

void Heartbeat::SetFastRetry(bool bFast) {
    m_bFastRetry = bFast;
    m_pBeatTimer->Start(TRUE, bFast ? m_pIntervals->dwFastHeartbeatMs : m_pIntervals->dwHeartbeatMs,
                        m_pNotify);
}
