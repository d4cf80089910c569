// Sending, acknowledging and resending.
#include <array>
#include <utility>

#include "sessionmanager/session/session.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr uint32_t kBlockedLogIntervalMs = 60000;
constexpr uint32_t kAmpleUdpSendQueue = 0x40000;

}  // namespace

HRESULT CWSession::SendBuffer(const void* pData, uint32_t dwLength) {
    return SendData({&pData, {&dwLength, 1}});
}

HRESULT CWSession::SendData(MessagePieces message) {
    WAutoLock lock(&m_lock);
    if (IsAppClosed() || m_state == SESSION_STATE_CONNECTING || m_state == SESSION_STATE_CLOSED) {
        return E_FAIL;
    }
    if (m_sending.ackBuffer.IsBlocked()) return RefuseBlockedSend();

    const uint64_t nLength = CMsgWriter::SumLengths(message.lengths);
    const HRESULT hr = IsReliable() ? InternalSendReliable(message, nLength)
                                    : InternalSendUnReliable(message, nLength);
    if (SUCCEEDED(hr)) {
        ++m_traffic.dwPacketsSent;
        m_traffic.nBytesSent += nLength;
    }
    return hr;
}

HRESULT CWSession::RefuseBlockedSend() {
    m_sending.bAckBlocked = true;
    ++m_sending.dwBlockedCount;
    if (const uint32_t dwNow = Now(); dwNow - m_sending.dwBlockedLogTick > kBlockedLogIntervalMs) {
        SESSION_ERROR("AckBuffer blocked %d times,sessionid = %d,ack buffer len = %d,count = %d.\n",
                      m_sending.dwBlockedCount, GetSessionID(), m_sending.ackBuffer.GetBytes(),
                      m_sending.ackBuffer.GetCount());
        m_sending.dwBlockedCount = 0;
        m_sending.dwBlockedLogTick = dwNow;
    }
    return E_PENDING;
}

HRESULT CWSession::InternalSendReliable(MessagePieces message, uint64_t nLength) {
    const auto dwLength = static_cast<uint32_t>(nLength);
    if (CMsgWriter::DataPacketSize(nLength, kSequencedHeaderSize, m_terms.pSecurity) >
        kMaxSequencedPacketSize) {
        SESSION_ERROR("Max data packet,datalen = %d,session = %d.\n", dwLength, GetSessionID());
        return E_INVALIDARG;
    }
    AckBuffer& buffer = m_sending.ackBuffer;
    RefPtr<IWBuffer> pPacket = Writer().MakeSessionData(
        m_terms.peer, buffer.GetNextSeq(), m_terms.pSecurity, SESSION_TYPE_RELIABLE, message);
    if (!pPacket || !buffer.Append(std::move(pPacket))) {
        SESSION_ERROR("Send data failed,out of memory,sessionid = %d,datalen = %d.\n",
                      GetSessionID(), dwLength);
        return E_OUTOFMEMORY;
    }

    const HRESULT hr = ResendFailedPackets();
    if (buffer.GetUnwrittenCount() <= 1) m_sending.bWriteRefused = hr == E_PENDING;
    if (FAILED(hr)) m_sending.dwLastSendTick = Now();
    // What could not be written is kept, and so has been accepted.
    return S_OK;
}

HRESULT CWSession::InternalSendUnReliable(MessagePieces message, uint64_t nLength) {
    std::array<uint8_t, kMaxUnsequencedPacketSize> packet;
    const uint32_t dwSize =
        Writer().FillUnReliableSessionData(packet, m_terms.peer, m_terms.pSecurity, message);
    if (dwSize == 0) {
        SESSION_ERROR("InternalSendUnReliable fail len:%d", static_cast<uint32_t>(nLength));
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = Writer().SendBuffer({packet.data(), dwSize}, m_link.route);
    if (hr == E_PENDING && !IsTcp()) GrowUdpSendQueue();
    return hr;
}

void CWSession::GrowUdpSendQueue() {
    uint32_t dwOld = 0;
    uint32_t dwLength = sizeof(dwOld);
    if (Network()->GetUdpSockOpt(Sock(), WNET_OPT_SEND_QUEUE_MAX, &dwOld, &dwLength) != WNET_OK ||
        dwOld >= kAmpleUdpSendQueue) {
        return;
    }
    const uint32_t dwNew = 2 * dwOld;
    SESSION_ERROR(
        "Adjust session sock send buffer,sessionid = %d,sock = %d,old size = %d,current size = %d.\n",
        GetSessionID(), Sock(), dwOld, dwNew);
    Network()->SetUdpSockOpt(Sock(), WNET_OPT_SEND_QUEUE_MAX, &dwNew, &dwLength);
}

// Writes what is unwritten, up to the first refusal, which is the result. An acknowledgement goes
// first, so that data cannot keep the socket's queue too full for it.
HRESULT CWSession::ResendFailedPackets() {
    const uint32_t dwNow = Now();
    CheckSendAck(dwNow);
    while (IWBuffer* pPacket = m_sending.ackBuffer.PeekUnwritten()) {
        if (const HRESULT hr = Writer().SendWBuffer(pPacket, m_link.route); FAILED(hr)) return hr;
        m_sending.ackBuffer.MarkWritten();
        m_sending.dwLastSendTick = dwNow;
    }
    return S_OK;
}

void CWSession::OnTcpSendReady() {
    WAutoLock lock(&m_lock);
    if (m_state != SESSION_STATE_CONNECTED) return;
    ResendFailedPackets();
    if (m_sending.bWriteRefused) PostEvent(SESSION_EVENT_WRITABLE);
}

void CWSession::CheckSendAck(uint32_t dwNow) {
    GatherAck(dwNow);
    SendGatheredAcks();
}

void CWSession::GatherAck(uint32_t dwNow) {
    if (!m_received.IsAckDue(dwNow)) return;
    m_dueAcks.Add(m_terms.peer, m_received.GetLast());
    m_received.OnAckSent(dwNow);
    if (m_dueAcks.IsFull()) SendGatheredAcks();
}

// Due or not. The peer may be waiting for it to end its own session.
void CWSession::SendOwedAck() {
    if (!m_received.IsAckOwed()) return;
    if (m_dueAcks.IsFull()) SendGatheredAcks();
    m_dueAcks.Add(m_terms.peer, m_received.GetLast());
    m_received.OnAckSent(Now());
    SendGatheredAcks();
}

void CWSession::SendGatheredAcks() {
    if (m_dueAcks.IsEmpty()) return;
    if (FAILED(Writer().SendAck(m_dueAcks, m_link.route))) m_received.OnAckRefused();
}

void CWSession::OnAck(uint16_t wSeq) {
    AckBuffer& buffer = m_sending.ackBuffer;
    if (buffer.IsEmpty()) return;
    switch (buffer.Acknowledge(wSeq)) {
        case AckBuffer::AckResult::kReleased:
            break;
        case AckBuffer::AckResult::kStale:
            SESSION_ERROR(
                "session : %d receive repeat ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, SendFailed : %d",
                GetSessionID(), wSeq, buffer.GetOldestSeq(), buffer.GetCount(),
                buffer.GetUnwrittenCount());
            break;
        case AckBuffer::AckResult::kNeverWritten:
            SESSION_ERROR(
                "session : %d Invalid ack seq num : %d, start seq num : %d,  AckBuffserSize : %d, SendFailed : \t\t\t\t\t%d.\n",
                GetSessionID(), wSeq, buffer.GetOldestSeq(), buffer.GetCount(),
                buffer.GetUnwrittenCount());
            break;
    }
    CheckWritable();
    if (m_closing.bLingering && buffer.IsEmpty()) {
        SESSION_ERROR("Session recv last data ack packet, so close connection, sessionid = %d.\n",
                      GetSessionID());
        CloseWithBye();
    }
}

void CWSession::CheckWritable() {
    if (!m_sending.bAckBlocked || m_sending.ackBuffer.IsBlocked()) return;
    if (m_state == SESSION_STATE_CLOSED) return;
    m_sending.bAckBlocked = !PostEvent(SESSION_EVENT_WRITABLE);
}
