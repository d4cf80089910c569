// Losing the connection, and going on with the next.
#include <new>
#include <utility>

#include "baselib/netutil.h"
#include "sessionmanager/connect/sessionconnector.h"
#include "sessionmanager/connect/sessionreconnector.h"
#include "sessionmanager/session/session.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

void CWSession::OnDisconnect() {
    CloseSocket();
    if (m_state != SESSION_STATE_CONNECTED) return;
    SESSION_ERROR("Session Disconnect,so reconnect session,sessionid = %d", GetSessionID());
    // Without a reconnector that runs, the session could only stay connected in name, with no
    // socket, or wait for a report that never comes. Ended, it tells the application to begin
    // another.
    if (m_switches.dwReconnect == 0 || (!m_terms.bAccepted && !StartReconnector())) {
        CloseAndNotify();
        return;
    }
    SetState(m_terms.bAccepted ? SESSION_STATE_DISCONNECTED : SESSION_STATE_RECONNECTING);
    m_dwDisconnectTick = Now();
    PostEvent(SESSION_EVENT_DISCONNECTED);
}

// Only for a connected session: both have reported then, and need the lock no more.
void CWSession::DeleteConnectors() {
    m_pReconnector.reset();
    m_pConnector.reset();
}

bool CWSession::StartReconnector() {
    DeleteConnectors();
    m_link.dwBorrowedSock =
        m_link.pMapedSocket ? m_link.pMapedSocket->GetSocket() : m_link.dwListenSock;
    m_pReconnector.reset(new (std::nothrow) CSessionReconnector);
    return m_pReconnector && m_pReconnector->Init(m_pConfig, this) &&
           m_pReconnector->Start({.server = m_link.server,
                                  .dwSessionType = m_terms.bSessionType,
                                  .wDstAppID = m_terms.wAppID,
                                  .wSessionID = GetSessionID(),
                                  .wPeerSessionID = m_terms.peer.wSessionID,
                                  .bVersion = m_terms.peer.bVersion,
                                  .bSecurityType = m_terms.bSecurityType,
                                  .wLastRecvSeq = m_received.GetLast(),
                                  .dwBudgetMs = m_timing.dwDisconnectWaitMs,
                                  .dwUdpListenSock = m_link.dwListenSock,
                                  .pMapedSocket = m_link.pMapedSocket,
                                  .bShareTcp = m_link.bShareTcp});
}

void CWSession::OnReconnected(Connection connection, uint16_t wPeerLastRecvSeq) {
    WAutoLock lock(&m_lock);
    if (!TakeConnection(std::move(connection))) {
        CloseAndNotify();
        return;
    }
    m_link.wPeerLastRecvSeq = wPeerLastRecvSeq;
    ResumeAfterReconnect();
}

void CWSession::OnReconnectFailed() {
    WAutoLock lock(&m_lock);
    CloseAndNotify();
}

// Answers the request. True when it was accepted; a TCP socket is then the pending one.
bool CWSession::OnReconnectRequest(const SessionReconnectRequest& request, const Route& route) {
    SESSION_ERROR(
        "On Reconnect Request,sessionid = %d,src sessionid = %d,ack seqnum = %d,local send seqnum = %d,\t\t recv last seqnum = %d,ack buffer size = %d.\n",
        GetSessionID(), request.wSrcSessionID, request.wLastRecvSeq,
        m_sending.ackBuffer.GetNextSeq(), m_received.GetLast(), m_sending.ackBuffer.GetCount());

    const bool bValid = CheckReconnectRequest(request, route.bTcp);
    // Before the answer, since the session may not outlast the loss of its connection.
    if (bValid && m_state == SESSION_STATE_CONNECTED) {
        SESSION_ERROR("Receive peer reconnectreq,so session disconnect,sessionid = %d,sock = %d.\n",
                      GetSessionID(), Sock());
        OnDisconnect();
    }
    const bool bAccepted = bValid && m_state == SESSION_STATE_DISCONNECTED;
    if (bAccepted) {
        // The numbers of request and answer hold for this socket alone, so no older one may stay.
        ClosePendingSocket();
        m_link.wPeerLastRecvSeq = request.wLastRecvSeq;
        if (route.bTcp) {
            m_link.dwPendingSock = route.dwSock;
            Network()->SetTcpUserData(route.dwSock, GetSessionID());
        }
    }
    Writer().SendSessionResponse({.wDstSessionID = m_terms.peer.wSessionID,
                                  .bSecurityType = m_terms.bSecurityType,
                                  .bResult = bAccepted ? kResultAccepted : kResultRefused,
                                  .wSrcSessionID = GetSessionID(),
                                  .wLastRecvSeq = m_received.GetLast()},
                                 route);
    return bAccepted;
}

bool CWSession::CheckReconnectRequest(const SessionReconnectRequest& request, bool bTcp) const {
    const uint16_t wID = GetSessionID();
    const uint16_t wPeerID = m_terms.peer.wSessionID;
    if (!m_terms.bAccepted) {
        SESSION_ERROR(
            "Session is not accepted,so reject reconnect request,sessionid = %d,dst sessionid = %d.\n",
            wID, wPeerID);
    } else if (request.bSessionType != m_terms.bSessionType) {
        SESSION_ERROR(
            "Session reject reconnect request,invalid session type sessionid = %d,dst sessionid = %d,\t\t\t\t sessiontype = %d,request sessiontype = %d.\n",
            wID, wPeerID, m_terms.bSessionType, request.bSessionType);
    } else if (request.bSecurityType != m_terms.bSecurityType) {
        SESSION_ERROR(
            "Session reject reconnect request,invalid security type sessionid = %d,dst sessionid = %d,\t\t\t\t securitytype = %d,request securitytype = %d.\n",
            wID, wPeerID, m_terms.bSecurityType, request.bSecurityType);
    } else if (request.wDstSessionID != wID) {
        SESSION_ERROR(
            "Session reject reconnect request,invalid sessionid,sessionid = %d,dst sessionid = %d,\t\t\t\t request sessionid = %d.\n",
            wID, wPeerID, request.wDstSessionID);
    } else if (request.wSrcSessionID != wPeerID) {
        SESSION_ERROR(
            "Session reject reconnect request,invalid src sessionid,sessionid = %d,dst sessionid = %d,\t\t\t\t request src sessionid = %d.\n",
            wID, wPeerID, request.wSrcSessionID);
    } else if (bTcp != IsTcp()) {
        SESSION_ERROR(
            "Session reject reconnect request,invalid transport,sessionid = %d,dst sessionid = %d,tcp = %d.\n",
            wID, wPeerID, IsTcp());
    } else {
        return true;
    }
    return false;
}

void CWSession::AdoptSocket(uint32_t dwSock, const WNET_EVENT& event) {
    m_link.dwPendingSock = 0;
    m_link.route = ReplyRoute(dwSock, event);
    m_link.dwLocalIP = event.dwLocalIP;
    m_link.wLocalPort = event.wLocalPort;
    ResumeAfterReconnect();
}

void CWSession::ResumeAfterReconnect() {
    OnAck(m_link.wPeerLastRecvSeq);
    // That may have been all that a lingering session was waiting for.
    if (m_state == SESSION_STATE_CLOSED) return;
    m_sending.ackBuffer.MarkAllUnwritten();
    ResendFailedPackets();

    SetState(SESSION_STATE_CONNECTED);
    PostEvent(SESSION_EVENT_RECONNECTED);
    SESSION_ERROR(
        "Session reconnected sessionid:%d, send failed:%d, LocalIP:%s, LocalPort:%d, RemoteIP:%s, RemotePort:%d, sock:%d",
        GetSessionID(), m_sending.ackBuffer.GetUnwrittenCount(),
        IPToString(m_link.dwLocalIP).c_str(), m_link.wLocalPort,
        IPToString(m_link.route.dwRemoteIP).c_str(), m_link.route.wRemotePort, Sock());
    UpdateFlowControl();
}
