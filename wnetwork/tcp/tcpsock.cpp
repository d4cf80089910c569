// The life of a connection, from its opening to its close.
#include "wnetwork/tcp/tcpsock.h"

#include "baselib/netutil.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/tcp/tcpconnect.h"

namespace WNET_NETWORK {

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

uint32_t CTcpSock::CreateSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                              const NotifyInfo* pNotify, uint32_t dwUserData,
                              BOOL* pbConnectedNow) {
    if (dwIP == 0 || wPort == 0 || !pNotify) return WNET_ERR_PARAM;
    m_remote = {dwIP, wPort};
    m_local = {};
    TcpConnection connection = ConnectTcp(m_dwId, m_remote, dwTimeoutMs);
    *pbConnectedNow = connection.bUp;
    if (!connection.sock) return WNET_ERR_FAIL;
    m_sock = std::move(connection.sock);

    Phase phase = Phase::kConnecting;
    if (connection.bUp) {
        UpdateLocalAddr();
        // A connection that is up with time-out 0 waits for OnConnect to raise the event. With
        // 5000 it is owned and connected at once, and the return value is the only word of it. One
        // that is not up yet stays kConnecting.
        phase = dwTimeoutMs == 0 ? Phase::kEstablished : Phase::kOwned;
    }
    if (const uint32_t dwResult = Open(phase, *pNotify, dwUserData); dwResult != WNET_OK) {
        Close();
        return dwResult;
    }
    m_bConnected = phase == Phase::kOwned;
    OnCreated();
    return WNET_OK;
}

uint32_t CTcpSock::AttachSock(const AcceptRecord* pRecord) {
    m_sock.Reset(pRecord->sock);
    m_local = pRecord->local;
    m_remote = pRecord->remote;
    m_acceptNotify = pRecord->listenThreadNotify;
    m_dwAcceptSerial = pRecord->dwSerial;
    const uint32_t dwResult = Open(Phase::kAccepting, pRecord->notify, 0);
    // A failure does not close the socket here, so that the caller can still take the handle back
    // with DetachHandle.
    if (dwResult == WNET_OK) OnAttached();
    return dwResult;
}

uint32_t CTcpSock::Open(Phase phase, const NotifyInfo& notify, uint32_t dwUserData) {
    m_recvBuffer = AllocBuffer(kRecvBufferSize);
    if (!m_recvBuffer) return WNET_ERR_NO_MEMORY;
    m_phase = phase;
    m_dwLastActivity = timeGetTime();
    m_events.Open(m_dwId, notify, dwUserData);
    m_bCloseQueued = m_bCloseNotified = false;
    // Cleared last, so that calls which test it stay out until the buffer, phase and event queue
    // are ready.
    m_bClosed = false;
    return WNET_OK;
}

void CTcpSock::UpdateLocalAddr() {
    const std::optional<Endpoint> local = platform::LocalEndpoint(GetSocket());
    if (!local) {
        const int nError = platform::LastSocketError();
        WNET_LOG("getsockname failed,sock = %d,error = %d.\n", m_dwId, nError);
        return;
    }
    m_local = *local;
    WNET_LOG("getsockname,sock = %d,local ip = %s,port = %d.\n", m_dwId,
             IPToString(m_local.dwIP).c_str(), m_local.wPort);
}

EventPtr CTcpSock::MakeSockEvent(uint32_t nEventType) const {
    return MakeEvent(nEventType, m_dwId, m_local, m_remote);
}

int CTcpSock::OnConnect() {
    WAutoLock lock(&m_recvLock);
    // A repeated call or one after the close does nothing, so a connection raises its connected
    // event at most once.
    if (m_bClosed || (m_phase != Phase::kConnecting && m_phase != Phase::kEstablished)) return 0;
    m_phase = Phase::kOwned;
    UpdateLocalAddr();
    m_bConnected = true;
    OnConnected();
    if (EventPtr event = MakeSockEvent(WNET_EVENT_TCP_CONNECTED); m_events.Push(event)) {
        m_events.Notify(WNET_EVENT_TCP_CONNECTED);
    }
    WNET_LOG("Connect server success,sock = %d,serverip = %s,serverpot = %d.\n", m_dwId,
             IPToString(m_remote.dwIP).c_str(), m_remote.wPort);
    return 0;
}

void CTcpSock::OnAcceptConfirmed() {
    WAutoLock lock(&m_recvLock);
    if (!IsAccepting()) return;
    m_phase = Phase::kOwned;
    m_bConnected = !m_bClosed;
    // One notice stands for all that was queued before the confirmation, even a close.
    if (m_events.GetCount() > 0) m_events.Notify(WNET_EVENT_TCP_DATA);
    if (!m_bClosed) OnAcceptDone();
}

uint32_t CTcpSock::SetNotify(const NotifyInfo* pNotify) {
    if (!pNotify) return WNET_ERR_PARAM;
    m_events.SetNotify(*pNotify);
    return WNET_OK;
}

uint32_t CTcpSock::SetUserData(uint32_t dwUserData) {
    m_events.SetUserData(dwUserData);
    return WNET_OK;
}

// Reading is left out while paused, and writing unless something is queued. A connected, paused
// socket with queued data gives FD_CLOSE | FD_WRITE.
long CTcpSock::GetEventMask() {
    WAutoLock recvLock(&m_recvLock);
    if (!m_bConnected && !IsAccepting()) return FD_CONNECT | FD_CLOSE;
    WAutoLock sendLock(&m_sendLock);
    return FD_CLOSE | (m_bPaused ? 0 : FD_READ) | (m_sendQueue.IsEmpty() ? 0 : FD_WRITE);
}

int CTcpSock::OnWake() {
    // Sending first: reading may fill the event queue again, and hold it back once more.
    const bool bWriteFailed = OnWrite() < 0;
    const bool bReadFailed = OnRead() < 0;
    // Once m_bEnding is set the result is -1 even if both calls went well, as the connection is
    // over.
    return bWriteFailed || bReadFailed || m_bEnding ? -1 : 0;
}

bool CTcpSock::ReadyToClose() {
    WAutoLock lock(&m_recvLock);
    m_bEnding = true;
    if (!HasUnreadData()) return true;
    // The system need not announce data any more once it has announced the end.
    if (CanDeliver()) Wake();
    return false;
}

BOOL CTcpSock::IsTimeout() {
    WAutoLock lock(&m_recvLock);
    const uint32_t dwTimeoutMs = m_dwIdleTimeoutMs;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it is 512
    // ms.
    if (dwTimeoutMs == WNET_NO_TIMEOUT || timeGetTime() - m_dwLastActivity < dwTimeoutMs) {
        return FALSE;
    }
    if (IsConnecting() || !HasUnreadData()) return TRUE;
    // Looking may have used up the system's announcement of that data.
    Wake();
    return FALSE;
}

// IsTimeout and OnClose take m_recvLock again on this thread, so the lock must be re-entrant. A
// closed socket goes to OnClose at each sweep, which has nothing left to do once the close is
// notified.
void CTcpSock::Sweep() {
    WAutoLock lock(&m_recvLock);
    const bool bIdle = IsTimeout();
    if (bIdle) WNET_LOG("sock timeout,sock = %d.\n", m_dwId);
    if (bIdle || m_bClosed) {
        OnClose();
    } else if (!IsAccepting() && m_events.GetCount() >= kReadStopCount) {
        // Reading has stopped, so neither new data nor the close behind it can make up for it.
        m_events.RepeatFailedNotify();
    }
}

int CTcpSock::OnClose() {
    WAutoLock lock(&m_recvLock);
    // The end may come before the caller of CreateSock gets to OnConnect. The owner must still
    // hear of the connection before its close.
    if (m_phase == Phase::kEstablished) OnConnect();
    if (!m_bClosed) EndConnection();
    if (!m_bCloseNotified) ReportClose();
    return 0;
}

// The caller holds m_recvLock, so m_bClosed is written under both locks. The last flush calls
// FlushSendQueue directly, because OnWrite does nothing once m_bClosed is set.
void CTcpSock::EndConnection() {
    WAutoLock lock(&m_sendLock);
    m_bClosed = true;
    m_bConnected = false;
    m_bWantWrite = false;
    // A peer that has closed only its own direction still reads.
    if (!m_sendQueue.IsEmpty()) FlushSendQueue();
    platform::Shutdown(GetSocket());
}

// Queueing and notifying are remembered apart. If the push worked but the notice failed, the next
// sweep repeats only the notice; if the push failed, it tries both. Before the confirmation the
// listen thread is told instead of the owner.
void CTcpSock::ReportClose() {
    const uint32_t nEventType =
        IsConnecting() ? WNET_EVENT_TCP_CONNECT_FAILED : WNET_EVENT_TCP_CLOSED;
    if (!m_bCloseQueued) {
        EventPtr event = MakeSockEvent(nEventType);
        m_bCloseQueued = m_events.Push(event);
    }
    if (!m_bCloseQueued) return;
    m_bCloseNotified = m_phase == Phase::kAccepting
                           ? WNET_Notify(m_dwId, nEventType, &m_acceptNotify) != FALSE
                           : m_events.Notify(nEventType);
}

uint32_t CTcpSock::Close() {
    WAutoLock recvLock(&m_recvLock);
    WAutoLock sendLock(&m_sendLock);
    m_bClosed = true;
    // Set although nobody is told: an OnClose that comes later then reports nothing.
    m_bCloseNotified = true;
    m_bConnected = false;
    m_sock.Reset();
    OnClosing();

    m_sendQueue.Clear();
    m_events.Close();
    m_recvBuffer.Reset();
    // The object will serve another connection, which must not inherit the options or state of
    // this one. Only the id is meant to last.
    m_dwSendLimit = kDefaultSendLimit;
    m_dwIdleTimeoutMs = kDefaultIdleTimeoutMs;
    m_phase = Phase::kConnecting;
    m_acceptNotify = {};
    m_dwAcceptSerial = kNoAcceptSerial;
    m_bWantWrite = m_bSendBroken = false;
    m_bPaused = m_bEnding = m_bStalled = false;
    return WNET_OK;
}

}  // namespace WNET_NETWORK
