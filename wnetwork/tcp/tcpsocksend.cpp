// Accepting data for sending, and back-pressure.
#include "wnetwork/globalconfig.h"
#include "wnetwork/tcp/tcpsock.h"

namespace WNET_NETWORK {

using VIDIZAVO::WAutoLock;

uint32_t CTcpSock::SendData(const void* pData, uint32_t dwLength, BOOL bForce) {
    // Held throughout, so that the queue cannot drain between a refusal and its being noted, and no
    // other send can come between the two parts of this one.
    WAutoLock lock(&m_sendLock);
    if (!m_bConnected) return WNET_ERR_NOT_CONNECTED;
    if (!pData || dwLength == 0) return WNET_ERR_PARAM;
    if (m_bSendBroken) return WNET_ERR_SOCKET;

    const uint32_t dwLimit = m_dwSendLimit;
    if (m_sendQueue.GetBytes() > dwLimit && FlushSendQueue() < 0) return WNET_ERR_SOCKET;
    if (m_sendQueue.GetBytes() > dwLimit) {
        m_bWantWrite = true;
        if (!bForce) return WNET_ERR_BUFFER_FULL;
    }
    if (dwLength > WNET_MAX_TCP_SEND) return WNET_ERR_PARAM;
    return SendOrQueue({static_cast<const uint8_t*>(pData), dwLength});
}

uint32_t CTcpSock::SendOrQueue(std::span<const uint8_t> data) {
    const int nSent = SendDirect(data.data(), static_cast<uint32_t>(data.size()));
    if (nSent < 0) return WNET_ERR_SOCKET;
    const std::span rest = data.subspan(nSent);
    if (rest.empty()) return WNET_OK;
    if (!m_sendQueue.Append(rest)) {
        if (nSent > 0) BreakStream();
        return WNET_ERR_NO_MEMORY;
    }
    return FlushSendQueue() < 0 ? WNET_ERR_SOCKET : WNET_OK;
}

void CTcpSock::OnSendPieceDone() {
    m_sendQueue.RemovePiece();
    ReportWritable();
}

void CTcpSock::ReportWritable() {
    // Held back like the data, so that these reports cannot use up the room of the close event.
    if (!m_bWantWrite || IsSendHeldBack()) return;
    EventPtr event = MakeSockEvent(WNET_EVENT_TCP_SEND_COMPLETE);
    if (!m_events.Push(event)) {
        WNET_LOG("Sock %d push WNET_EVENT_TCP_SEND_COMPLETE msg failed, MsgQueue size %d !", m_dwId,
                 m_events.GetCount());
    }
    m_bWantWrite = !m_events.Notify(WNET_EVENT_TCP_SEND_COMPLETE);
}

void CTcpSock::BreakStream() {
    m_bSendBroken = true;
    m_bEnding = true;
    Wake();
}

void CTcpSock::WaitSendDone() {
    constexpr int kRounds = 10;
    constexpr DWORD kRoundMs = 100;
    const auto isSending = [this] {
        WAutoLock lock(&m_sendLock);
        return m_sock && !m_sendQueue.IsEmpty();
    };
    for (int i = 0; i < kRounds && isSending(); ++i) {
        Sleep(kRoundMs);
    }
}

}  // namespace WNET_NETWORK
