// Receiving over UDP, and what that shares with TCP.
#include <utility>

#include "baselib/netutil.h"
#include "sessionmanager/connect/sessionconnector.h"
#include "sessionmanager/connect/sessionreconnector.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/session/session.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

// Under a cipher the event gets a buffer of its own. Otherwise it points at the payload, whose
// holder the caller adds.
CWSession::DataResult CWSession::SetPayload(SESSION_EVENT2& event, std::span<uint8_t> payload) {
    const auto dwLength = static_cast<uint32_t>(payload.size());
    if (m_terms.bSecurityType == SESSION_SECURITY_NONE) {
        event.pData = payload.data();
        event.dwDataLen = dwLength;
        return DataResult::kDone;
    }
    if (FAILED(m_pConfig->Allocator()->Alloc(dwLength, &event.pBuffer))) {
        return DataResult::kNoMemory;
    }
    event.pData = event.pBuffer->Buffer();
    uint32_t dwInUsed = 0;
    const BOOL bDone = m_terms.pSecurity->Decrypt(payload.data(), dwLength, &dwInUsed, event.pData,
                                                  dwLength, &event.dwDataLen);
    return bDone ? DataResult::kDone : DataResult::kUndecipherable;
}

BOOL CWSession::PushData(SessionEventPtr event) {
    event->dwSock = Sock();
    event->bTcp = IsTcp();
    return AnnounceEvent(SESSION_EVENT_DATA, m_app.pQueue->PushData(std::move(event)));
}

void CWSession::CountReceived(uint32_t dwBytes) {
    ++m_traffic.dwPacketsReceived;
    m_traffic.nBytesReceived += dwBytes;
}

void CWSession::OnUdpPacket(uint32_t dwSock, NetEventPtr& event) {
    WAutoLock lock(&m_lock);
    const auto header = ParseHeader(DataOf(*event));
    if (!header || m_state == SESSION_STATE_CLOSED) return;
    const uint8_t bType = header->bPacketType;

    if (bType == kPacketConnectResponse && m_state != SESSION_STATE_CONNECTED) {
        ForwardResponse(event);
        return;
    }
    if (bType == kPacketReconnectRequest) {
        if (const auto request = ParseReconnectRequest(DataOf(*event))) {
            OnReconnectRequest(*request, ReplyRoute(dwSock, *event));
        }
        return;
    }
    if (m_state == SESSION_STATE_DISCONNECTED && !IsTcp() &&
        (bType == kPacketData || bType == kPacketHeartbeat)) {
        AdoptSocket(dwSock, *event);
    }
    if (IsOwnSock(dwSock, /*bTcp=*/false)) OnOwnDatagram(bType, event);
}

// On a shared socket a connector cannot take its answer itself.
void CWSession::ForwardResponse(NetEventPtr& event) {
    if (m_state == SESSION_STATE_CONNECTING && m_pConnector) m_pConnector->Forward(event);
    if (m_state == SESSION_STATE_RECONNECTING && m_pReconnector) m_pReconnector->Forward(event);
}

void CWSession::OnOwnDatagram(uint8_t bPacketType, NetEventPtr& datagram) {
    FollowAddresses(*datagram);
    CountReceived(datagram->dwDataLen);
    if (!PeerHasHeartbeats()) MarkAlive();
    switch (bPacketType) {
        case kPacketData:
            OnUdpDataPacket(datagram);
            break;
        case kPacketBye:
            SESSION_ERROR("Receive Session Bye,sessionid = %d,dstsessionid = %d.\n", GetSessionID(),
                          m_terms.peer.wSessionID);
            CloseAndNotify();
            break;
        case kPacketHeartbeat:
            OnHeartbeat();
            break;
        case kPacketHeartbeatAck:
            OnHeartbeatAck();
            break;
        default:
            break;
    }
}

void CWSession::FollowAddresses(const WNET_EVENT& datagram) {
    m_link.dwLocalIP = datagram.dwLocalIP;
    m_link.wLocalPort = datagram.wLocalPort;
    Route& route = m_link.route;
    if (datagram.dwRemoteIP == route.dwRemoteIP && datagram.wRemotePort == route.wRemotePort) {
        return;
    }
    SESSION_ERROR(
        "Session Remote Addr Changed,sessionid = %d,Old IP = %s,Port = %d,New IP = %s,Port = %d.\n",
        GetSessionID(), IPToString(route.dwRemoteIP).c_str(), route.wRemotePort,
        IPToString(datagram.dwRemoteIP).c_str(), datagram.wRemotePort);
    // An outgoing session keeps to its server.
    if (m_terms.bAccepted) route = ReplyRoute(Sock(), datagram);
}

void CWSession::OnUdpDataPacket(NetEventPtr& datagram) {
    SessionEventPtr event = m_pConfig->AllocSessionEvent();
    if (!event) return;
    const DataResult result =
        SetPayload(*event, std::span(datagram->pData, datagram->dwDataLen).subspan(kHeaderSize));
    if (result == DataResult::kNoMemory) {
        SESSION_ERROR(
            "Process udp data packet failed,alloc decrypt buffer failed,sessionid = %d,sock = %d,\t\t\t\t\t\t datalen = %d.\n",
            GetSessionID(), Sock(), datagram->dwDataLen);
    }
    if (result != DataResult::kDone) return;

    if (!event->pBuffer) event->pNetEvent = datagram.release();
    PushData(std::move(event));
    m_bHadData = true;
}

void CWSession::OnUdpSockClosed(uint32_t dwSock) {
    WAutoLock lock(&m_lock);
    if (dwSock == m_link.dwListenSock) m_link.dwListenSock = 0;
    if (!IsOwnSock(dwSock, /*bTcp=*/false)) return;
    m_link.route.dwSock = 0;
    m_link.pMapedSocket.reset();
    SESSION_ERROR("Udp sock closed,so session disconnect,sessionid = %d,sock = %d,\n",
                  GetSessionID(), dwSock);
    OnDisconnect();
}
