// From received bytes to events, at the pace at which the owner takes them.
#include "baselib/netutil.h"
#include "baselib/popfilter.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/tcp/tcpsock.h"

namespace WNET_NETWORK {

bool CTcpSock::DeliverRecvBuffer(uint32_t dwLength) {
    if (!InternalOnRecvedData(std::move(m_recvBuffer), dwLength)) return false;
    m_recvBuffer = AllocBuffer(kRecvBufferSize);
    return static_cast<bool>(m_recvBuffer);
}

bool CTcpSock::InternalOnRecvedData(BufferPtr buffer, uint32_t dwLength) {
    if (dwLength == 0) return true;
    // Data can overtake the report of the connect.
    if (!m_bConnected) OnConnect();

    EventPtr event = MakeSockEvent(WNET_EVENT_TCP_DATA);
    if (!event || !buffer) return false;
    const std::span data(buffer->GetData(), dwLength);
    AttachData(*event, std::move(buffer), data);
    m_dwLastActivity.store(timeGetTime(), std::memory_order_relaxed);

    const bool bAccepting = IsAccepting();
    // Whoever pops the data may answer it at once: the owner, who hears of the socket just before
    // it is confirmed, or a caller that still holds the id from its last connection.
    if (bAccepting) m_bConnected = !m_bClosed;
    if (!(bAccepting ? m_events.Push(event) : m_events.PushData(event))) {
        WNET_LOG("PushMsg failed,sockId = %d.\n", m_dwId);
        return false;
    }
    if (bAccepting) {
        WNET_LOG(
            "InternalOnRecvedData:accepting sock %d received first packet,datalen = %d,dest ip = %s,dest port = %d.\n",
            m_dwId, dwLength, VIDIZAVO::IPToString(m_remote.dwIP).c_str(), m_remote.wPort);
        WNET_Notify(m_dwId, WNET_EVENT_TCP_DATA, &m_acceptNotify);
    }
    return true;
}

uint32_t CTcpSock::PauseRecv(BOOL bPause) {
    m_bPaused = bPause != FALSE;
    // Closing is left to the thread that drives the socket.
    if (!bPause && (RecvData() < 0 || m_bEnding)) Wake();
    return WNET_OK;
}

bool CTcpSock::StallAt(uint32_t dwEventCount) {
    if (m_events.GetCount() < dwEventCount) return false;
    // Both sides exchange, so either PopupMsg sees the flag or the second look sees its pop.
    m_bStalled.exchange(true);
    return m_events.GetCount() >= dwEventCount;
}

WNET_EVENT* CTcpSock::PopupMsg(uint32_t /*dwReserved*/) {
    EventPtr event = VIDIZAVO::PopOnlyNotifiedEvents::IsActive() ? m_events.PopIfNotified(m_dwId)
                                                                 : m_events.Pop(m_dwId);
    // Not resumed right here: the caller may be a callback, inside any of the socket's locks.
    if (event && m_events.GetCount() < kSendStopCount && m_bStalled.exchange(false)) Wake();
    return event.release();
}

}  // namespace WNET_NETWORK
