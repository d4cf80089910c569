// Receiving over TCP, at the pace at which the application takes events.
//
// A data packet counts as received only once it is in the event queue. While that is full, the
// packet and all bytes behind it wait unparsed. The socket has long been paused by then, so they
// are no more than it had read already.
#include <utility>

#include "sessionmanager/session/session.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;

void CWSession::OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event) {
    WAutoLock lock(&m_lock);
    ByteView bytes = DataOf(*event);
    if (m_state == SESSION_STATE_CLOSED) {
        SESSION_ERROR("OnTcpRecvComplete failed,session is closed,sessionid = %d,sock = %d.\n",
                      GetSessionID(), dwSock);
    }
    // Only a socket that nobody has claimed can be taken or closed. Any other that the session
    // does not hold is one that it has closed, and whose id may have passed on.
    if (event->dwUserData == 0 && !IsOwnSock(dwSock, /*bTcp=*/true)) {
        const auto request = ParseReconnectRequest(bytes);
        if (!request || !OnReconnectRequest(*request, ReplyRoute(dwSock, *event))) {
            Network()->CloseTcpSock(dwSock);
            return;
        }
        bytes = bytes.subspan(kReconnectRequestSize);
        if (bytes.empty()) return;
    }
    if (dwSock == m_link.dwPendingSock) AdoptSocket(dwSock, *event);
    if (m_state == SESSION_STATE_CLOSED) return;
    if (!IsOwnSock(dwSock, /*bTcp=*/true)) {
        SESSION_ERROR(
            "OnTcpRecvComplete failed,invalid sock,sessionid = %d,sock = %d,tcp = %d,param sock = %d.\n",
            GetSessionID(), Sock(), IsTcp(), dwSock);
        return;
    }
    m_link.dwLocalIP = event->dwLocalIP;
    m_link.wLocalPort = event->wLocalPort;
    ReadTcp({bytes, std::move(event), {}});
}

void CWSession::OnResume() {
    WAutoLock lock(&m_lock);
    if (m_state == SESSION_STATE_CONNECTED) ReadBacklog();
}

void CWSession::OnTcpSockClosed(uint32_t dwSock) {
    WAutoLock lock(&m_lock);
    if (dwSock == m_link.dwPendingSock) ClosePendingSocket();
    if (!IsOwnSock(dwSock, /*bTcp=*/true)) return;
    m_inflow.bEndFollows = true;
    ReadBacklog();
}

void CWSession::ReadTcp(UnreadBytes unread) {
    const bool bMustWait = !m_inflow.backlog.IsEmpty() || Parse(unread) == ReadResult::kHeldBack;
    if (bMustWait && !m_inflow.backlog.Push(std::move(unread))) OnDisconnect();
    ReadBacklog();
}

void CWSession::ReadBacklog() {
    // Out of the session while it is parsed, since a packet may end the connection.
    GrowingRing<UnreadBytes> backlog = std::move(m_inflow.backlog);
    ReadResult result = ReadResult::kTaken;
    while (!backlog.IsEmpty() && (result = Parse(backlog.Front())) == ReadResult::kTaken) {
        backlog.Pop();
    }
    if (result == ReadResult::kHeldBack) {
        m_inflow.backlog = std::move(backlog);
    } else if (m_inflow.bEndFollows) {
        SESSION_ERROR("tcp sock closed,so session disconnect,sessionid = %d,sock = %d,\n",
                      GetSessionID(), Sock());
        OnDisconnect();
    }
    UpdateFlowControl();
}

ReadResult CWSession::Parse(UnreadBytes& unread) {
    const ReadResult result = m_reader.ProcessTcpPacket(Sock(), unread.bytes, GetSessionID());
    SendGatheredAcks();
    if (result == ReadResult::kFailed) {
        SESSION_ERROR("Process tcp packet failed,sessionid = %d,sock = %d.\n", GetSessionID(),
                      Sock());
        OnDisconnect();
    }
    return result;
}

void CWSession::UpdateFlowControl() {
    if (m_state != SESSION_STATE_CONNECTED || !IsTcp()) return;
    const bool bPause = IsAppBehind();
    if (std::exchange(m_inflow.bPaused, bPause) == bPause) return;
    Network()->PauseTcpRecv(Sock(), bPause);
    if (bPause) {
        SESSION_ERROR("Pause sock read,sock = %d,sessionid = %d.\n", Sock(), GetSessionID());
    } else {
        SESSION_ERROR("Restore sock read,sock = %d,sessionid = %d.\n", Sock(), GetSessionID());
        MarkAlive();
    }
}

void CWSession::ResumeIfPossible() {
    if (!IsReading() && !IsAppBehind()) PostResumeSession(m_threads.tcp, GetSessionID());
}

ReadResult CWSession::OnTcpPacket(const SessionPacketHeader& header, IWBuffer* pPacket) {
    // Any other packet may be answered, or end the connection.
    if (header.bPacketType != kPacketData) SendGatheredAcks();
    switch (header.bPacketType) {
        case kPacketData:
            if (const ReadResult result = OnTcpDataPacket(pPacket); result != ReadResult::kTaken) {
                return result;
            }
            break;
        case kPacketBye:
            SESSION_ERROR("Receive Session Bye,sessionid = %d,dstsessionid = %d", GetSessionID(),
                          m_terms.peer.wSessionID);
            // A peer that said bye before it heard of its last packets lingers for them. One
            // acknowledgement too many harms no peer.
            SendOwedAck();
            CloseAndNotify();
            break;
        case kPacketAck:
            MarkAlive();
            if (const auto seq = ParseAck({pPacket->Buffer(), pPacket->DataLen()})) OnAck(*seq);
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
    CountReceived(pPacket->DataLen());
    return m_state == SESSION_STATE_CONNECTED ? ReadResult::kTaken : ReadResult::kEnded;
}

ReadResult CWSession::OnTcpDataPacket(IWBuffer* pPacket) {
    const uint32_t dwNow = Now();
    m_heartbeat.MarkAlive(dwNow);
    const auto seq = ParseDataSeq({pPacket->Buffer(), pPacket->DataLen()});
    if (IsReliable() && !seq) {
        SESSION_ERROR(
            "Process tcp packet failed,invalid packet size,sessionid = %d,sock = %d,packet size = %d,datalen = %d.\n",
            GetSessionID(), Sock(), pPacket->DataLen(), pPacket->DataLen());
        return ReadResult::kTaken;
    }
    if (!IsAppClosed()) {
        if (m_app.pQueue->IsFull()) return ReadResult::kHeldBack;
        if (const DataResult result = QueueTcpData(pPacket); result != DataResult::kDone) {
            return OnUndeliverable(result);
        }
    }

    if (seq && IsReliable()) {
        if (m_bHadData && !m_received.IsNext(*seq)) {
            SESSION_ERROR("Lost packet,sessionid = %d,last recvseqnum = %d,current seqnum = %d.\n",
                          GetSessionID(), m_received.GetLast(), *seq);
        }
        m_received.OnReceived(*seq);
        GatherAck(dwNow);
    }
    if (!std::exchange(m_bHadData, true)) {
        SESSION_ERROR("Received first data packet,sessionid = %d,sock = %d.\n", GetSessionID(),
                      Sock());
    }
    return ReadResult::kTaken;
}

CWSession::DataResult CWSession::QueueTcpData(IWBuffer* pPacket) {
    SessionEventPtr event = m_pConfig->AllocSessionEvent();
    if (!event) {
        SESSION_ERROR(
            "Process tcp data packet failed,alloca event failed,sessionid = %d,sock = %d.\n",
            GetSessionID(), Sock());
        return DataResult::kNoMemory;
    }
    const uint32_t dwLength = pPacket->DataLen();
    const std::span payload = std::span(pPacket->Buffer(), dwLength)
                                  .subspan(IsReliable() ? kSequencedHeaderSize : kHeaderSize);
    const DataResult result = SetPayload(*event, payload);
    if (result == DataResult::kNoMemory) {
        SESSION_ERROR(
            "Process tcp data packet failed,alloc decrypt buffer failed,sessionid = %d,sock = %d,datalen = %d.\n",
            GetSessionID(), Sock(), dwLength);
    } else if (result == DataResult::kUndecipherable) {
        SESSION_ERROR(
            "Process tcp data packet failed,decrypt data failed,sessionid = %d,sock = %d,datalen = %d.\n",
            GetSessionID(), Sock(), dwLength);
    }
    if (result != DataResult::kDone) return result;

    if (!event->pBuffer) event->pBuffer = RefPtr<IWBuffer>::Share(pPacket).Detach();
    return PushData(std::move(event)) ? DataResult::kDone : DataResult::kNoMemory;
}

// A reliable session must not go on past a packet that it could not deliver.
ReadResult CWSession::OnUndeliverable(DataResult result) {
    if (!IsReliable()) return ReadResult::kTaken;
    // The next connection brings it again, which helps only if memory was the trouble.
    if (result == DataResult::kNoMemory) return ReadResult::kFailed;
    SendGatheredAcks();
    SendBye();
    CloseAndNotify();
    return ReadResult::kEnded;
}
