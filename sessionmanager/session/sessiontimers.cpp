// Heartbeats and time-outs.
#include "sessionmanager/session/session.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr uint32_t kTrafficWindowMs = 5000;
constexpr double kHighRateKbps = 500.0;
constexpr uint32_t kHighRateRecvBuffer = 0x10000;
constexpr double kBitsPerByte = 8;

}  // namespace

// Runs under the session's lock. An id that is not the main timer's goes to the heartbeat. The
// result is FALSE only for a lingering session whose end counts as reported.
BOOL CWSession::OnTimer(uint32_t dwTimerID) {
    WAutoLock lock(&m_lock);
    if (!m_pMainTimer) return TRUE;
    if (m_pMainTimer->IsMyId(dwTimerID)) {
        CheckSessionTimeout();
    } else {
        OnHeartbeatTimer(dwTimerID);
    }
    // Has to come before UpdateMainTimer. Until this flag is set, a closed session that lingers
    // still counts as needing the timer, which would then run for another period.
    if (m_closing.bLingering && m_state == SESSION_STATE_CLOSED) m_closing.bEndReported = true;
    UpdateMainTimer();
    return !(m_closing.bLingering && m_closing.bEndReported);
}

// It outlasts the session while the manager or the application has yet to hear of something.
void CWSession::UpdateMainTimer() {
    if (!m_pMainTimer) return;
    const bool bNeeded = m_state != SESSION_STATE_CLOSED || m_app.nUnnotifiedEvent != 0 ||
                         (m_closing.bLingering && !m_closing.bEndReported);
    if (!bNeeded) {
        m_pMainTimer->Stop();
    } else if (!m_pMainTimer->IsRunning()) {
        // A running timer is left alone, so a change of dwMainMs from 5000 to 800 takes effect
        // only at the next start.
        m_pMainTimer->Start(TRUE, m_timing.timers.dwMainMs, &m_timerNotify);
    }
}

void CWSession::CheckSessionTimeout() {
    const uint32_t dwNow = Now();
    RepeatFailedNotification();
    if (m_state == SESSION_STATE_CONNECTED) {
        // Besides the delayed acknowledgement, these take up whatever failed for lack of memory.
        ResendFailedPackets();
        CheckWritable();
        ResumeIfPossible();
    }
    if (m_closing.bLingering) CheckLingering(dwNow);

    // The state is tested anew because the steps above, CheckLingering among them, may have
    // changed it.
    if (m_state == SESSION_STATE_CONNECTED) {
        CheckConnected(dwNow);
    } else if (m_state == SESSION_STATE_DISCONNECTED &&
               dwNow - m_dwDisconnectTick >= m_timing.dwDisconnectWaitMs) {
        // With the default timing this comes 180000 ms after the disconnection, three times the
        // 60000 ms time-out. With the short wait it would be a third of the time-out, 20000 ms.
        SESSION_ERROR("Session disconnect timeout,so close session,sessionid = %d.\n",
                      GetSessionID());
        CloseAndNotify();
    }
}

void CWSession::CheckLingering(uint32_t dwNow) {
    // A session that is already closed does not wait. Another gets half the time-out, 30000 ms of
    // the default 60000, before it is closed.
    if (m_state != SESSION_STATE_CLOSED && dwNow - m_closing.dwTick < m_timing.GetLingerLimitMs()) {
        return;
    }
    CloseWithBye();
    SESSION_ERROR(
        "%s, close applayerclosed session, sessionid = %d, session state = %d ackbuffer size = %d.",
        "CWSession::CheckSessionTimeout", GetSessionID(), m_state, m_sending.ackBuffer.GetBytes());
}

void CWSession::CheckConnected(uint32_t dwNow) {
    DeleteConnectors();
    CheckReceiveRate(dwNow);
    // The limit is the time-out plus 30000 ms, by default 90000 ms, added in 64 bits so that a
    // huge time-out cannot wrap to a short one. Now() is read afresh because a send tick later
    // than dwNow would make the unsigned difference wrap to nearly 2^32 and look like a stall.
    if (m_sending.ackBuffer.IsBlocked() &&
        Now() - m_sending.dwLastSendTick >= m_timing.GetStallLimitMs()) {
        SESSION_ERROR("ERROR:Session last recv ack timeout,so clear ack buffer,ack count = %d.\n",
                      m_sending.ackBuffer.GetCount());
        OnDisconnect();
    }
    // A lingering session expects no data, and has a limit of its own.
    if (m_switches.dwFirstRecvCheck != 0 && m_terms.bAccepted && !m_bHadData && !IsAppClosed() &&
        dwNow - m_dwConnectedTick >= m_timing.dwTimeoutMs) {
        SESSION_ERROR("Session first recv timeout,so close session,sessionid = %d.\n",
                      GetSessionID());
        // Closes the session outright, where a stall or a silent peer only leads to OnDisconnect.
        CloseAndNotify();
    }
}

// Divides by the time that really passed, since a tick seldom falls on the window's end. With 800
// ms ticks a window lasts about 5600 ms, and 350000 bytes in it give 350000 * 8 / 5600 = 500 kbps,
// which just reaches the limit. Bits per millisecond are kilobits per second.
void CWSession::CheckReceiveRate(uint32_t dwNow) {
    const uint32_t dwElapsedMs = dwNow - m_traffic.dwWindowStart;
    if (dwElapsedMs < kTrafficWindowMs) return;
    const double kbps = static_cast<double>(m_traffic.nBytesReceived) * kBitsPerByte / dwElapsedMs;
    // Done ahead of the early returns, so that slow and TCP sessions begin a new window too. The
    // members not named here, the byte count among them, go back to their initial values.
    m_traffic = {.dwWindowStart = dwNow};
    if (kbps < kHighRateKbps || IsTcp()) return;

    uint32_t dwOld = 0;
    uint32_t dwLength = sizeof(dwOld);
    // The buffer is only raised. If its size cannot be read, or is 65536 bytes or more already, it
    // stays as it is.
    if (Network()->GetUdpSockOpt(Sock(), WNET_OPT_RCVBUF, &dwOld, &dwLength) != WNET_OK ||
        dwOld >= kHighRateRecvBuffer) {
        return;
    }
    SESSION_ERROR(
        "Adjust session sock sorecvbuffer,sessionid = %d,sock = %d,recvbitrate = %.2fkbps,\t\t\t\t\t\t old size = %d,current size = %d.\n",
        GetSessionID(), Sock(), kbps, dwOld, kHighRateRecvBuffer);
    Network()->SetUdpSockOpt(Sock(), WNET_OPT_RCVBUF, &kHighRateRecvBuffer, &dwLength);
}

void CWSession::OnHeartbeatTimer(uint32_t dwTimerID) {
    // The peer cannot be heard while the socket is not read, so that silence is this side's own.
    // Counted, it would cost a slow application its connection, and the peer would send again
    // what had already been read. The peer still needs to hear this side.
    if (!IsReading()) MarkAlive();
    switch (m_heartbeat.OnTimer(dwTimerID, Now())) {
        case Heartbeat::Action::kNone:
            break;
        case Heartbeat::Action::kSend:
            // A failed write is only logged. Giving up the connection is left to kTimeOut.
            if (const HRESULT hr = Writer().SendHeartbeat(m_terms.peer, m_link.route); FAILED(hr)) {
                SESSION_ERROR("WriteSessionHeartbeat failed,sessionid = %d,sock = %d,hr = %08x.\n",
                              GetSessionID(), Sock(), static_cast<uint32_t>(hr));
            }
            break;
        case Heartbeat::Action::kTimeOut:
            SESSION_ERROR("Heartbeat timeout, so disconnect session[%d].\n", GetSessionID());
            OnDisconnect();
            break;
    }
}

// The sign of life is noted before the answer is written, so a failed answer does not lose it.
// Where the peer is not known to have heartbeats, the packet is ignored and gets no answer.
void CWSession::OnHeartbeat() {
    if (!PeerHasHeartbeats()) return;
    MarkAlive();
    if (const HRESULT hr = Writer().SendHeartbeatAck(m_terms.peer, m_link.route); FAILED(hr)) {
        SESSION_ERROR("WriteSessionHeartbeatAck failed,sessionid = %d,sock = %d,hr = %08x.\n",
                      GetSessionID(), Sock(), static_cast<uint32_t>(hr));
    }
}

// This gets no answer of its own, or the two sides would go on acknowledging each other without
// end.
void CWSession::OnHeartbeatAck() {
    if (PeerHasHeartbeats()) MarkAlive();
}
