#include "sessionmanager/connect/sessionconnector.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "baselib/netutil.h"
#include "baselib/nomemory.h"
#include "sessionmanager/connect/addrlink.h"
#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;

namespace {

constexpr ConnectAttempt::Timing kTiming = {.dwTimeoutMs = 10000, .dwResendMs = 100};

}  // namespace

CSessionConnector::~CSessionConnector() {
    SetStop();
}

BOOL CSessionConnector::Init(CGlobalConfig* pConfig, IConnectorNotify* pNotify) {
    m_pConfig = pConfig;
    m_pNotify = pNotify;
    return pConfig != nullptr;
}

BOOL CSessionConnector::Start(const char* pszAddrLink, uint32_t dwSessionType, uint16_t wDstAppID,
                              uint16_t wSessionID, uint32_t dwUdpListenSock, BOOL /*bShareTcp*/) {
    if (!pszAddrLink || !m_pConfig || !m_pNotify) return FALSE;
    SetStop();
    if (!VIDIZAVO::TryToAllocate([&] { m_addrLink = pszAddrLink; })) return FALSE;
    m_dwSessionType = dwSessionType;
    m_wDstAppID = wDstAppID;
    m_wSessionID = wSessionID;
    m_dwUdpListenSock = dwUdpListenSock;

    if (StartThread()) return TRUE;
    const int nError = errno;
    SESSION_ERROR("CSessionConnector thread start failed. addr:%s, appid:%d session:%d err:%d\n",
                  pszAddrLink, wDstAppID, wSessionID, nError);
    return FALSE;
}

void CSessionConnector::SetStop() {
    StopThread();
}

void CSessionConnector::Run() {
    std::optional<Accepted> accepted;
    VIDIZAVO::TryToAllocate([&] { accepted = Connect(); });
    if (accepted) {
        m_pNotify->OnConnected(std::move(accepted->connection), accepted->response.bVersion,
                               accepted->response.wSrcSessionID, std::move(accepted->pMapedSocket));
    } else if (!IsStopRequested()) {
        m_pNotify->OnConnectFailed();
    }
}

std::optional<CSessionConnector::Accepted> CSessionConnector::Connect() {
    ServerItems candidates;
    const uint32_t dwMask = AddrTypeMaskOf(m_dwSessionType);
    m_pConfig->AskSelector([&](CServerSelector& selector) {
        selector.ParseAddrLink(m_addrLink.c_str(), &candidates, dwMask, GetStopEvent());
    });

    // Addresses that were still silent when the best was known get their turn in a later round.
    while (!candidates.empty()) {
        std::vector<SelectedServer> servers;
        if (const auto pSelector = m_pConfig->Selector()) {
            pSelector->SelectServers(candidates, &servers, false, GetStopEvent());
        }
        if (servers.empty()) break;
        for (const SelectedServer& server : servers) {
            if (IsStopRequested()) return std::nullopt;
            if (auto accepted = ConnectServerItem(server)) return accepted;
            std::erase_if(candidates,
                          [&](const ServerItem& item) { return item.addr == server.addr; });
        }
    }
    return std::nullopt;
}

std::optional<CSessionConnector::Accepted> CSessionConnector::ConnectServerItem(
    const SelectedServer& server) {
    const RefPtr<IWBuffer> pRequest = m_pConfig->Writer().MakeSessionRequest(
        m_wDstAppID, m_wSessionID, static_cast<uint8_t>(m_dwSessionType));
    if (!pRequest) return std::nullopt;

    const ServerAddr& addr = server.addr;
    const std::string ip = IPToString(addr.dwIP);
    ConnectAttempt attempt(*m_pConfig, *this, *this, addr, m_wSessionID);
    MapedUdpSocketPtr pMapedSocket;
    bool bOpened = false;
    if (UsesMapedSocket(addr)) {
        // Without the shared socket it fails: one of its own would show the server, and the NATs
        // on the way, another port than the other sessions to that server use.
        pMapedSocket = MapedSocketFor(server);
        if (pMapedSocket) bOpened = attempt.OpenSocket(0, pMapedSocket);
    } else {
        bOpened = attempt.OpenSocket(m_dwUdpListenSock, nullptr);
    }
    if (!bOpened) {
        const DWORD dwError = GetLastError();
        SESSION_ERROR("Create sock failed,addrtype:%d,server ip:%s,server port:%d,error:%d",
                      addr.wAddrType, ip.c_str(), addr.wPort, static_cast<int>(dwError));
        return std::nullopt;
    }

    if (!Exchange(attempt, pRequest.Get()) || IsStopRequested()) {
        SESSION_ERROR(
            "Failed to connect server item,local sessionid:%d,sessiontype:%d,addrtype:%d,sock:%d,server ip:%s,server port:%d",
            m_wSessionID, m_dwSessionType, addr.wAddrType, attempt.Sock(), ip.c_str(), addr.wPort);
        return std::nullopt;
    }
    SESSION_ERROR(
        "connect server item success,local sessionid:%d,sessiontype:%d,addrtype:%d,sock:%d,server port:%d",
        m_wSessionID, m_dwSessionType, addr.wAddrType, attempt.Sock(), addr.wPort);
    return Accepted{attempt.TakeConnection(), attempt.Response(), std::move(pMapedSocket)};
}

bool CSessionConnector::UsesMapedSocket(const ServerAddr& server) const {
    return ConnectAttempt::RunsOverUdp(server) && m_dwUdpListenSock == 0 &&
           m_pConfig->UsesMapedUdpSocket();
}

MapedUdpSocketPtr CSessionConnector::MapedSocketFor(const SelectedServer& server) const {
    IMapUdpSocketManager* pSockets = m_pConfig->MapUdpSockets();
    const MapedUdpSocketKey key{server.addr.dwIP, server.addr.wPort};
    if (!server.pMapedSocket) return pSockets->EnsureUdpSocket(key, MapedUdpSocketFrom::kConnect);
    pSockets->MarkMapedUdpSocket(key, MapedUdpSocketFrom::kConnect);
    return server.pMapedSocket;
}

// True when the server has accepted.
bool CSessionConnector::Exchange(ConnectAttempt& attempt, IWBuffer* pRequest) {
    using enum ConnectAttempt::Outcome;
    const ConnectAttempt::Outcome outcome = attempt.Run(pRequest, kTiming);
    if (outcome == kTimedOut || outcome == kStopped) return false;
    const bool bCreated = outcome == kAccepted;
    SESSION_ERROR("info.bSockClosed:%d,info.bSessionCreated:%d", !bCreated, bCreated);
    return bCreated;
}

IAttemptOwner::Verdict CSessionConnector::Judge(const SessionConnectResponse& response) {
    if (response.bResult == kResultAccepted && IsValidSecurityType(response.bSecurityType)) {
        return Verdict::kAccepted;
    }
    SESSION_ERROR("connect serverItem MsgFail, sessionid:%d, ack:%d, securityType:%d", m_wSessionID,
                  response.bResult, response.bSecurityType);
    return Verdict::kRefused;
}

void CSessionConnector::OnTcpRequestSent(const ServerAddr& server, uint32_t dwSock) {
    SESSION_ERROR(
        "connect server item success,local sessionid:%d, sessiontype:%d, addrtype:%d, sock:%d, server ip:%s, server port:%d",
        m_wSessionID, m_dwSessionType, server.wAddrType, dwSock, IPToString(server.dwIP).c_str(),
        server.wPort);
}

void CSessionConnector::OnSockClosed(uint32_t nEventType) {
    SESSION_ERROR("pEvent->nEventType:%d", nEventType);
}
