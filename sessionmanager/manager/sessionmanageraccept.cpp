// The accepting side of the handshake.
#include <utility>

#include "sessionmanager/manager/sessionmanager.h"
#include "sessionmanager/packets.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoReadLock;

namespace {

void TakeAddresses(AcceptedRequest& request, uint32_t dwSock, const WNET_EVENT& event) {
    request.route = ReplyRoute(dwSock, event);
    request.dwLocalIP = event.dwLocalIP;
    request.wLocalPort = event.wLocalPort;
}

// Datagrams carry no sequence numbers, so they cannot keep a reliable session's promise.
bool CanCarry(const Route& route, uint8_t bSessionType) {
    if (bSessionType == SESSION_TYPE_RELIABLE) return route.bTcp;
    return bSessionType <= SESSION_TYPE_UNSEQUENCED_KCP;
}

}  // namespace

bool CWSessionManager::AcceptSessionRequest(uint32_t dwSock, const WNET_EVENT& event) {
    if (event.dwDataLen < kConnectRequestMinSize) {
        SESSION_ERROR("Session req too small,sock = %d,datalen = %d.\n", dwSock, event.dwDataLen);
        return false;
    }
    const auto packet = ParseConnectRequest(DataOf(event));
    if (!packet) {
        SESSION_ERROR("Invalid session req size,sock = %d,datalen = %d.\n", dwSock,
                      event.dwDataLen);
        return false;
    }

    AcceptedRequest request;
    request.wPeerSessionID = packet->wSrcSessionID;
    request.bVersion = packet->bVersion;
    request.bSessionType = packet->bSessionType;
    request.wAppID = packet->wDstAppID;
    TakeAddresses(request, dwSock, event);

    WAutoReadLock lock(&m_acceptLock);
    const bool bAccepted = VerifyRequest(*packet, request) &&
                           (request.route.bTcp ? AcceptOverTcp(request) : AcceptOverUdp(request));
    if (!bAccepted) Respond(request, 0);
    return bAccepted;
}

// Also completes the request with what its application has registered.
bool CWSessionManager::VerifyRequest(const SessionConnectRequest& packet,
                                     AcceptedRequest& request) {
    if (m_apps.VerifySecurityType(request.wAppID, packet.securityTypes, &request.bSecurityType,
                                  &request.appNotify) &&
        CanCarry(request.route, request.bSessionType)) {
        return true;
    }
    SESSION_ERROR(
        "Failed to verify session request,sock = %d,src sessionid = %d,app id = %d, bAppSecurityType = %d.\n",
        request.route.dwSock, request.wPeerSessionID, request.wAppID, request.bSecurityType);
    return false;
}

bool CWSessionManager::AcceptOverTcp(const AcceptedRequest& request) {
    SessionTable::NewSession session = m_table.AllocSession(m_ids.AllocSessionId(), m_threads);
    if (!session || !session->Accept(request)) return false;
    // While nobody can reach the session: its first packet must not overtake the response.
    Respond(request, session->GetSessionID());
    Announce(std::move(session));
    return true;
}

bool CWSessionManager::AcceptOverUdp(const AcceptedRequest& request) {
    const uint16_t wSessionID = m_udpAcceptItems.Admit(request);
    if (wSessionID != 0) Respond(request, wSessionID);
    return wSessionID != 0;
}

bool CWSessionManager::CompleteUdpAccept(uint16_t wSessionID, uint32_t dwSock,
                                         const WNET_EVENT& event) {
    WAutoReadLock lock(&m_acceptLock);
    auto request = m_udpAcceptItems.Take(wSessionID, dwSock);
    if (!request) return false;
    TakeAddresses(*request, dwSock, event);

    SessionTable::NewSession session = m_table.AllocSession(wSessionID, m_threads);
    if (!session || !session->Accept(*request)) return false;
    Announce(std::move(session));
    return true;
}

// A session that cannot be inserted is closed, with a bye to its peer.
void CWSessionManager::Announce(SessionTable::NewSession session) {
    const uint16_t wSessionID = session->GetSessionID();
    if (!m_table.Insert(std::move(session))) return;
    m_table.WithSession(wSessionID,
                        [](CWSession& accepted) { accepted.PostEvent(SESSION_EVENT_ACCEPTED); });
}

void CWSessionManager::Respond(const AcceptedRequest& request, uint16_t wSessionID) {
    m_config.Writer().SendSessionResponse(
        {.wDstSessionID = request.wPeerSessionID,
         .bSecurityType = request.bSecurityType,
         .bResult = wSessionID != 0 ? kResultAccepted : kResultRefused,
         .wSrcSessionID = wSessionID},
        request.route);
}

void CWSessionManager::RefuseReconnect(const SessionReconnectRequest& request, const Route& route) {
    m_config.Writer().SendSessionResponse({.wDstSessionID = request.wSrcSessionID,
                                           .bResult = kResultRefused,
                                           .wSrcSessionID = request.wDstSessionID},
                                          route);
}
