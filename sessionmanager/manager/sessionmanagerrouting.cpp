// Who gets which network event.
#include "baselib/netutil.h"
#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/manager/sessionmanager.h"
#include "sessionmanager/packets.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;

void CWSessionManager::OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event) {
    if (event->dwUserData >= kFirstRawAppID) {
        OfferTcpToRawApplications(dwSock, event);
    } else if (event->dwUserData != 0) {
        OnSessionTcpEvent(dwSock, event);
    } else {
        OnUnclaimedTcpEvent(dwSock, event);
    }
}

// Never closes the socket. A session that has gone since the event was taken has done that itself,
// and by now the id may be somebody else's.
void CWSessionManager::OnSessionTcpEvent(uint32_t dwSock, NetEventPtr& event) {
    const auto wSessionID = static_cast<uint16_t>(event->dwUserData);
    const bool bFound = m_table.WithSession(wSessionID, [&](CWSession& session) {
        switch (event->nEventType) {
            case WNET_EVENT_TCP_SEND_COMPLETE:
                session.OnTcpSendReady();
                break;
            case WNET_EVENT_TCP_DATA:
                session.OnTcpRecvComplete(dwSock, event);
                break;
            case WNET_EVENT_TCP_CLOSED:
                // Not closed here either: the session closes its own socket when it ends, once it
                // has read what it still holds, and a second close could end the socket that has
                // taken the id since.
                session.OnTcpSockClosed(dwSock);
                break;
            default:
                break;
        }
    });
    if (!bFound && event->nEventType == WNET_EVENT_TCP_DATA) {
        SESSION_ERROR(
            "OnTcpRecvComplete,not found session,sessionid = %d,sock = %d,datalen = %d.\n",
            wSessionID, dwSock, event->dwDataLen);
    }
}

void CWSessionManager::OnUnclaimedTcpEvent(uint32_t dwSock, NetEventPtr& event) {
    switch (event->nEventType) {
        case WNET_EVENT_TCP_DATA:
            OnFirstTcpData(dwSock, event);
            break;
        case WNET_EVENT_TCP_SEND_COMPLETE:
        case WNET_EVENT_TCP_CLOSED:
            CloseSessionOtherSocket(dwSock, true);
            break;
        case WNET_EVENT_TCP_ACCEPT:
            SESSION_ERROR(
                "Tcp Accept,sock = %d,LocalIP = %s,LocalPort = %d,RemoteIP = %s,RemotePort = %d.\n",
                event->dwSock, IPToString(event->dwLocalIP).c_str(), event->wLocalPort,
                IPToString(event->dwRemoteIP).c_str(), event->wRemotePort);
            break;
        case WNET_EVENT_LISTEN_ERROR:
            SESSION_ERROR("Tcp Listern Failed,sock = %d,Bind IP = %s,Bind Port = %d.\n", dwSock,
                          IPToString(event->dwLocalIP).c_str(), event->wLocalPort);
            m_listens.OnTcpListenFailed(dwSock);
            break;
        default:
            break;
    }
}

void CWSessionManager::OnFirstTcpData(uint32_t dwSock, NetEventPtr& event) {
    const ByteView bytes = DataOf(*event);
    const auto header = ParseHeader(bytes);
    if (header && bytes.size() > kHeaderSize && header->bPacketType == kPacketConnectRequest) {
        if (!AcceptSessionRequest(dwSock, *event)) CloseSessionOtherSocket(dwSock, true);
    } else if (const auto request = ParseReconnectRequest(bytes)) {
        OnTcpReconnectRequest(dwSock, event, *request);
    } else {
        OfferTcpToRawApplications(dwSock, event);
    }
}

void CWSessionManager::OnTcpReconnectRequest(uint32_t dwSock, NetEventPtr& event,
                                             const SessionReconnectRequest& request) {
    const auto handOver = [&](CWSession& session) { session.OnTcpRecvComplete(dwSock, event); };
    if (m_table.WithSession(request.wDstSessionID, handOver)) return;

    RefuseReconnect(request, ReplyRoute(dwSock, *event));
    CloseSessionOtherSocket(dwSock, true);
    SESSION_ERROR(
        "OnTcpRecvComplete,invalid session rereq,src sessionid = %d,dst sessionid = %d,sock = %d,datalen = %d.\n",
        request.wSrcSessionID, request.wDstSessionID, dwSock, event->dwDataLen);
}

void CWSessionManager::OfferTcpToRawApplications(uint32_t dwSock, NetEventPtr& event) {
    if (!m_rawApps.OnTcpRecvComplete(dwSock, event)) CloseSessionOtherSocket(dwSock, true);
}

void CWSessionManager::OnResumeSession(uint16_t wSessionID) {
    m_table.WithSession(wSessionID, [](CWSession& session) { session.OnResume(); });
}

void CWSessionManager::OnUdpRecvComplete(uint32_t dwSock, NetEventPtr& event) {
    if (event->nEventType == WNET_EVENT_UDP_CLOSED) {
        OnUdpClosed(dwSock, *event);
    } else if (event->nEventType == WNET_EVENT_UDP_DATA && !RouteDatagram(dwSock, event)) {
        m_rawApps.OnUdpRecvComplete(dwSock, event);
    }
}

void CWSessionManager::OnUdpClosed(uint32_t dwSock, const WNET_EVENT& event) {
    SESSION_ERROR("Udp Sock Closed,sock=%d,BindIP=%s,BindPort=%d", dwSock,
                  IPToString(event.dwLocalIP).c_str(), event.wLocalPort);
    if (event.dwUserData != 0) {
        const auto tell = [dwSock](CWSession& session) { session.OnUdpSockClosed(dwSock); };
        // A session that has gone has closed its socket itself, and the network may have given
        // its id to another socket since, which a second close would end.
        if (m_table.WithSession(static_cast<uint16_t>(event.dwUserData), tell)) {
            CloseSessionOtherSocket(dwSock, false);
        }
        return;
    }

    SESSION_ERROR("Listen sock closed");
    BOOL bPublic = TRUE;
    const bool bListen = m_listens.OnUdpListenClosed(dwSock, &bPublic);
    if (bListen && bPublic) return;
    // Also for a socket that was no listen's: its session must not close the id a second time.
    m_mapedSockets.OnSocketGone(dwSock);
    DisconnectUdpSessions(dwSock);
}

bool CWSessionManager::RouteDatagram(uint32_t dwSock, NetEventPtr& event) {
    const ByteView bytes = DataOf(*event);
    const auto header = ParseHeader(bytes);
    if (!header) {
        SESSION_ERROR("OnUdpRecvComplete,error data,sessionid = %d,sock = %d,datalen = %d",
                      event->dwUserData, dwSock, event->dwDataLen);
        return false;
    }
    if (header->wPacketSize != bytes.size()) return false;

    switch (header->bPacketType) {
        case kPacketConnectRequest:
            AcceptSessionRequest(dwSock, *event);
            return true;
        case kPacketPing: {
            const auto ping = ParsePing(bytes, kPacketPing);
            if (ping) m_config.Writer().SendUdpPingReply(*ping, ReplyRoute(dwSock, *event));
            return ping.has_value();
        }
        case kPacketPingReply:
            if (m_config.UsesMapedUdpSocket()) m_config.Selector()->Forward(event);
            return true;
        default:
            return RouteSessionDatagram(dwSock, event, *header);
    }
}

bool CWSessionManager::RouteSessionDatagram(uint32_t dwSock, NetEventPtr& event,
                                            const SessionPacketHeader& header) {
    const auto deliver = [&](CWSession& session) { session.OnUdpPacket(dwSock, event); };
    if (m_table.WithSession(header.wDstSessionID, deliver)) return true;

    if (header.bPacketType == kPacketData || header.bPacketType == kPacketHeartbeat) {
        if (CompleteUdpAccept(header.wDstSessionID, dwSock, *event)) {
            m_table.WithSession(header.wDstSessionID, deliver);
        }
        return true;
    }
    const auto request = ParseReconnectRequest(DataOf(*event));
    if (request) RefuseReconnect(*request, ReplyRoute(dwSock, *event));
    return request.has_value();
}

void CWSessionManager::DisconnectUdpSessions(uint32_t dwSock) {
    if (dwSock == 0) return;
    m_table.ForEachSession([dwSock](CWSession& session) { session.OnUdpSockClosed(dwSock); });
}

void CWSessionManager::CloseSessionOtherSocket(uint32_t dwSock, bool bTcp) {
    IWNetwork* pNetwork = m_config.Network();
    bTcp ? pNetwork->CloseTcpSock(dwSock) : pNetwork->CloseUdpSock(dwSock);
    SESSION_ERROR("CloseSessionOtherSocket,sock = %d,tcp = %d.\n", dwSock, bTcp ? 1 : 0);
}
