// How a session ends.
#include <utility>

#include "sessionmanager/connect/sessionconnector.h"
#include "sessionmanager/connect/sessionreconnector.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/session/session.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;

namespace {

// Any one of them may be lost.
constexpr int kUdpByeCount = 3;

}  // namespace

BOOL CWSession::PreClose() {
    WAutoLock lock(&m_lock);
    m_app = {};
    if (m_state == SESSION_STATE_CLOSED || m_sending.ackBuffer.IsEmpty()) {
        m_closing.bEndReported = true;
        CloseWithBye();
        return TRUE;
    }
    // A reconnection under way goes on: what is still to be delivered may need that connection.
    if (!m_closing.bLingering) Linger();
    return FALSE;
}

// A written packet may still lie in the socket's queue or the system's, so only the peer's word
// lets the socket go. The bye waits for that word too: a peer that has been told bye ends its
// session, and one that keeps to the older rules acknowledges nothing more.
void CWSession::Linger() {
    m_closing.bLingering = true;
    m_closing.dwTick = Now();
    SESSION_ERROR("Pre close reliable session, sessionid = %d, sock = %d, ackbuffer size = %d.\n",
                  GetSessionID(), Sock(), m_sending.ackBuffer.GetBytes());
    // The acknowledgements may be waiting behind data that nobody wants any more.
    ResumeIfPossible();
}

// It is the session's last packet: the session ends right after it. So a refused write is not
// tried again, and is logged as a sent one.
void CWSession::SendBye() {
    if (m_state == SESSION_STATE_CLOSED || Sock() == 0) return;
    for (int i = 0; i < (IsTcp() ? 1 : kUdpByeCount); ++i) {
        Writer().SendBye(m_terms.peer, m_link.route);
    }
    SESSION_ERROR("Send Session Bye,sessionid = %d,dstsessionid = %d.\n", GetSessionID(),
                  m_terms.peer.wSessionID);
}

void CWSession::CloseWithBye() {
    SignalConnectorsToStop();
    SendBye();
    SetState(SESSION_STATE_CLOSED);
    UpdateMainTimer();
    CloseSocket();
    ClosePendingSocket();
    m_link.pMapedSocket.reset();
}

// The socket stays until the application has closed the session too.
void CWSession::CloseAndNotify() {
    if (m_state == SESSION_STATE_CLOSED) return;
    SetState(SESSION_STATE_CLOSED);
    DropUnreadBytes();
    ClosePendingSocket();
    if (IsAppClosed()) CloseSocket();
    PostEvent(SESSION_EVENT_CLOSED);
}

void CWSession::SignalConnectorsToStop() {
    if (m_pReconnector) m_pReconnector->SignalStop();
    if (m_pConnector && m_state != SESSION_STATE_CLOSED) {
        SESSION_ERROR("m_pSessionConnector->SetStop(),sessionid = %d, sock = %d", GetSessionID(),
                      Sock());
        m_pConnector->SignalStop();
    }
}

void CWSession::CloseSocket() {
    DropUnreadBytes();
    m_inflow = {};
    const uint32_t dwSock = std::exchange(m_link.route.dwSock, 0);
    if (dwSock == 0) return;
    if (IsTcp()) {
        Network()->CloseTcpSock(dwSock);
    } else if (m_terms.bAccepted || dwSock == m_link.dwBorrowedSock) {
        return;
    } else {
        Network()->CloseUdpSock(dwSock);
    }
    SESSION_ERROR("Close Session Socket sessionid:%d, sock:%d, tcp:%d", GetSessionID(), dwSock,
                  IsTcp());
}

void CWSession::ClosePendingSocket() {
    if (const uint32_t dwSock = std::exchange(m_link.dwPendingSock, 0)) {
        Network()->CloseTcpSock(dwSock);
    }
}

// None of them has been acknowledged, so a next connection brings them again.
void CWSession::DropUnreadBytes() {
    m_inflow.backlog = {};
    m_reader.Reset();
}

void CWSession::Close() {
    std::unique_ptr<CSessionConnector> pConnector;
    std::unique_ptr<CSessionReconnector> pReconnector;
    {
        WAutoLock lock(&m_lock);
        if (!m_pConfig) return;
        SESSION_ERROR("CWSession::Close(),sessionid = %d, sock = %d", GetSessionID(), Sock());
        m_app = {};
        CloseWithBye();
        pConnector = std::move(m_pConnector);
        pReconnector = std::move(m_pReconnector);
    }
    // Joined without the lock, for which a report may be waiting.
    pConnector.reset();
    pReconnector.reset();

    WAutoLock lock(&m_lock);
    ResetForNextLife();
}

bool CWSession::HasThreadAtWork() {
    WAutoLock lock(&m_lock);
    return (m_pConnector && m_pConnector->IsAtWork()) ||
           (m_pReconnector && m_pReconnector->IsAtWork());
}

void CWSession::ResetForNextLife() {
    ReleaseSessionSecurity(m_terms.pSecurity);
    m_reader.Uninit();
    m_heartbeat = {};
    m_pMainTimer.reset();
    m_pConfig = nullptr;
    m_threads = {};
    m_terms = {};
    m_link = {};
    m_closing = {};
    m_switches = {};
    m_traffic = {};
    m_sending = {};
    m_received = RecvSequence();
    m_bHadData = false;
    m_timing = {};
}
