// How a session begins, its states, and its events.
#include "sessionmanager/session/session.h"

#include <algorithm>
#include <new>
#include <utility>

#include "baselib/netutil.h"
#include "baselib/notify.h"
#include "sessionmanager/connect/sessionconnector.h"
#include "sessionmanager/connect/sessionreconnector.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

namespace {

uint16_t AddrTypeOf(const AcceptedRequest& request) {
    if (request.route.bTcp) return ADDR_TYPE_TCP;
    return request.bSessionType == SESSION_TYPE_UNSEQUENCED ? ADDR_TYPE_UDP : ADDR_TYPE_KCP;
}

std::shared_ptr<IPvTimer> TakeTimer(const CGlobalConfig& config) {
    std::shared_ptr<IPvTimer> pTimer;
    config.Timers()->MallocTimer(pTimer);
    return pTimer;
}

}  // namespace

CWSession::CWSession() = default;

CWSession::~CWSession() {
    Close();
}

BOOL CWSession::Init(uint16_t wSessionID, CGlobalConfig* pConfig, SessionEventQueue* pQueue,
                     const SessionThreads& threads) {
    WAutoLock lock(&m_lock);
    m_wSessionID = wSessionID;
    if (!pConfig || !pQueue) return FALSE;
    auto pMainTimer = TakeTimer(*pConfig);
    auto pBeatTimer = TakeTimer(*pConfig);
    auto pWaitTimer = TakeTimer(*pConfig);
    if (!pMainTimer || !pBeatTimer || !pWaitTimer) return FALSE;

    m_pConfig = pConfig;
    m_app.pQueue = pQueue;
    m_threads = threads;
    const NotifyInfo& timer = threads.timer;
    m_timerNotify = {timer.nNotifyMode, timer.target, timer.message, timer.userData, wSessionID};
    m_pMainTimer = std::move(pMainTimer);
    m_heartbeat =
        Heartbeat(std::move(pBeatTimer), std::move(pWaitTimer), &m_timing.timers, &m_timerNotify);
    return m_reader.Init(pConfig->Allocator(), this);
}

BOOL CWSession::Accept(const AcceptedRequest& request) {
    WAutoLock lock(&m_lock);
    const Route& route = request.route;
    if (IsAppClosed() || m_state != SESSION_STATE_CLOSED) return FALSE;
    if (request.bSessionType == SESSION_TYPE_RELIABLE && !route.bTcp) return FALSE;
    ISessionSecurity* pSecurity = GetSessionSecurity(request.bSecurityType);
    if (!pSecurity) return FALSE;

    m_terms = {.peer = {request.wPeerSessionID, std::min(request.bVersion, kProtocolVersion)},
               .wAppID = request.wAppID,
               .bSessionType = request.bSessionType,
               .bSecurityType = request.bSecurityType,
               .pSecurity = pSecurity,
               .bAccepted = true};
    m_app.notify = request.appNotify;
    m_link.route = route;
    m_link.dwLocalIP = request.dwLocalIP;
    m_link.wLocalPort = request.wLocalPort;
    m_link.server = {request.dwLocalIP, request.wLocalPort, AddrTypeOf(request)};
    if (route.bTcp) Network()->SetTcpUserData(route.dwSock, GetSessionID());
    OnSessionConnected();

    SESSION_ERROR(
        "Accept Session,sessiontype = %d,local sessionid = %d,peer sessionid = %d,tcp = %d,sock = %d,LocalIP = %s,LocalPort = %d,dwRemoteIP = %s,dwRemotePort = %d,AppID = %d,Notify ThreadID = %d,ThreadMsg = %d",
        request.bSessionType, GetSessionID(), request.wPeerSessionID, route.bTcp, route.dwSock,
        IPToString(request.dwLocalIP).c_str(), request.wLocalPort,
        IPToString(route.dwRemoteIP).c_str(), route.wRemotePort, request.wAppID,
        static_cast<uint32_t>(m_app.notify.target), static_cast<uint32_t>(m_app.notify.message));
    return TRUE;
}

BOOL CWSession::Connect(const ConnectRequest& request, const NotifyInfo& appNotify) {
    WAutoLock lock(&m_lock);
    if (!request.pszAddrLink || IsAppClosed() || m_state != SESSION_STATE_CLOSED) return FALSE;
    m_terms.wAppID = request.wDstAppID;
    m_terms.bSessionType = static_cast<uint8_t>(request.dwSessionType);
    m_app.notify = appNotify;
    m_link.dwListenSock = m_link.dwBorrowedSock = request.dwUdpListenSock;
    m_link.bShareTcp = request.bShareTcp;

    m_pConnector.reset(new (std::nothrow) CSessionConnector);
    if (!m_pConnector || !m_pConnector->Init(m_pConfig, this) ||
        !m_pConnector->Start(request.pszAddrLink, request.dwSessionType, request.wDstAppID,
                             GetSessionID(), request.dwUdpListenSock, request.bShareTcp)) {
        return FALSE;
    }
    SetState(SESSION_STATE_CONNECTING);
    return TRUE;
}

void CWSession::OnConnected(Connection connection, uint8_t bPeerVersion, uint16_t wPeerSessionID,
                            MapedUdpSocketPtr pMapedSocket) {
    WAutoLock lock(&m_lock);
    if (pMapedSocket && pMapedSocket->GetSocket() != 0) {
        m_link.dwBorrowedSock = pMapedSocket->GetSocket();
        if (m_pConfig->UsesMapedUdpSocket()) {
            m_pConfig->MapUdpSockets()->MarkMapedUdpSocket(
                {connection.server.dwIP, connection.server.wPort},
                MapedUdpSocketFrom::kSessionCreated);
        }
    }
    if (!TakeConnection(std::move(connection))) {
        OnConnectFailed();
        return;
    }
    m_link.pMapedSocket = std::move(pMapedSocket);
    m_terms.peer = {wPeerSessionID, std::min(bPeerVersion, kProtocolVersion)};
    OnSessionConnected();

    SESSION_ERROR(
        "Session Created local sessionid=%d, peer sessionid=%d, sessiontype=%d,tcp=%d, sock=%d, LocalIP=%s, LocalPort=%d, LocalIP=%u, RemoteIP=%s, RemotePort=%d",
        GetSessionID(), wPeerSessionID, m_terms.bSessionType, IsTcp(), Sock(),
        IPToString(m_link.dwLocalIP).c_str(), m_link.wLocalPort, m_link.dwLocalIP,
        IPToString(m_link.route.dwRemoteIP).c_str(), m_link.route.wRemotePort);
    PostEvent(SESSION_EVENT_CREATED);
}

void CWSession::OnConnectFailed() {
    WAutoLock lock(&m_lock);
    if (m_state != SESSION_STATE_CONNECTING) return;
    SetState(SESSION_STATE_CLOSED);
    PostEvent(SESSION_EVENT_CONNECT_FAILED);
}

// False, with the socket closed, when the session has ended meanwhile or there is no memory.
bool CWSession::TakeConnection(Connection connection) {
    const ServerAddr& server = connection.server;
    m_link.route = {connection.dwSock, server.wAddrType == ADDR_TYPE_TCP, server.dwIP,
                    server.wPort};
    ReleaseSessionSecurity(std::exchange(m_terms.pSecurity, connection.pSecurity));
    m_terms.bSecurityType = connection.bSecurityType;

    // Parsing is left to the working thread: it may end the connection, and that joins this one.
    const ByteView remainder = connection.remainder;
    if (m_state == SESSION_STATE_CLOSED ||
        (!remainder.empty() &&
         !m_inflow.backlog.Push({remainder, nullptr, std::move(connection.remainder)}))) {
        CloseSocket();
        return false;
    }
    if (!remainder.empty()) PostResumeSession(m_threads.tcp, GetSessionID());

    m_link.server = server;
    m_link.dwLocalIP = connection.dwLocalIP;
    m_link.wLocalPort = connection.wLocalPort;
    if (IsTcp()) {
        Network()->SetSockNotify(Sock(), &m_threads.tcp);
    } else {
        Network()->SetUdpNotify(Sock(), &m_threads.udp);
    }
    return true;
}

void CWSession::OnSessionConnected() {
    m_dwConnectedTick = m_traffic.dwWindowStart = Now();
    m_received = RecvSequence(m_dwConnectedTick);
    m_reader.SetVersion(m_terms.peer.bVersion);
    ApplyTimeout(m_timing.dwTimeoutMs);
    SetState(SESSION_STATE_CONNECTED);
}

void CWSession::SetState(SessionState state) {
    if (std::exchange(m_state, state) == state) return;
    if (state == SESSION_STATE_CONNECTED) {
        m_heartbeat.Start(Now());
    } else {
        m_heartbeat.Stop();
    }
    UpdateMainTimer();
}

BOOL CWSession::PostEvent(uint32_t nEventType) {
    WAutoLock lock(&m_lock);
    return IsAppClosed() || AnnounceEvent(nEventType, m_app.pQueue->Post(nEventType));
}

// TRUE when the event is queued, whether or not the application could be told.
BOOL CWSession::AnnounceEvent(uint32_t nEventType, SessionEventQueue::PushResult result) {
    if (result == SessionEventQueue::PushResult::kRefused) {
        SESSION_ERROR(
            "Failed to push event to queue,sessionid = %d,event = %d,queue msg count = %d.\n",
            GetSessionID(), nEventType, m_app.pQueue->GetCount());
        return FALSE;
    }
    if (result == SessionEventQueue::PushResult::kFirst || !m_pConfig->RunsAsServer() ||
        m_app.nUnnotifiedEvent != 0) {
        NotifySessionEvent(nEventType);
    }
    return TRUE;
}

void CWSession::NotifySessionEvent(uint32_t nEventType) {
    if (VIDIZAVO::DeliverNotify(m_app.notify, nEventType, GetSessionID())) {
        m_app.nUnnotifiedEvent = 0;
        return;
    }
    SESSION_ERROR("Failed to notify session event,sessionid = %d,event = %d,\n", GetSessionID(),
                  nEventType);
    // A server that misses this one would not be told of any later event either.
    if (m_pConfig->RunsAsServer() && m_app.notify.target != 0) {
        m_app.nUnnotifiedEvent = nEventType;
        UpdateMainTimer();
    }
}

void CWSession::RepeatFailedNotification() {
    const uint32_t nEventType = std::exchange(m_app.nUnnotifiedEvent, 0);
    if (nEventType != 0 && m_app.pQueue->GetCount() > 0) NotifySessionEvent(nEventType);
}
