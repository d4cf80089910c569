#include "wnetwork/udp/eventudpsock.h"

#include <utility>

#include "baselib/netutil.h"
#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using VIDIZAVO::IPToString;
using VIDIZAVO::WAutoLock;

namespace {

constexpr UINT kSendMessage = WM_USER + 100;
constexpr DWORD kSendWaitMs = 50;

// So that a flood leaves the work thread time for its other sockets, and lets go of its locks.
constexpr int kMaxReadsAtOnce = 64;

// Whether trying the same datagram again is pointless.
bool IsUnsendable(int nError) {
    switch (nError) {
        case WSAEACCES:
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAEADDRNOTAVAIL:
        case WSAEAFNOSUPPORT:
        case WSAEDESTADDRREQ:
        case WSAEINVAL:
        case WSAEMSGSIZE:
        case WSAESHUTDOWN:
            return true;
        default:
            return false;
    }
}

// A datagram that was too long, or the echo of one that was not delivered.
bool ConcernsOneDatagram(int nError) {
    return nError == WSAEMSGSIZE || nError == WSAECONNRESET || nError == WSAENETRESET;
}

}  // namespace

void CEventUdpSock::Close() {
    CUdpSock::Close();
    WAutoLock lock(&m_flushLock);
    m_dwSendFailures = 0;
    m_failureReport.Reset();
}

bool CEventUdpSock::StartSendThread() {
    m_bSendThreadIdle = true;
    return !HasSendThread() || StartThread(TRUE);
}

int CEventUdpSock::KickSend() {
    if (HasSendThread()) {
        if (m_bSendThreadIdle.exchange(false) && !PostMessage(this, kSendMessage)) {
            m_bSendThreadIdle = true;
        }
    } else if (!IsPaced()) {
        FlushSendQueue();
    }
    return 0;
}

DWORD CEventUdpSock::ThreadProc() {
    RunMessageLoop(kSendWaitMs, [this](const MSG&) {
        // Before the flush: a packet that comes too late for it then brings a message of its own.
        m_bSendThreadIdle = true;
        FlushSendQueue();
    });
    return 0;
}

void CEventUdpSock::FlushSendQueue() {
    // Held across the sends, or a second thread could overtake with the next packet.
    WAutoLock lock(&m_flushLock);
    // Later packets have a flush of their own coming, and must not hold this thread for ever.
    for (uint32_t dwLeft = m_sendList.GetBytes(); dwLeft > 0;) {
        PacketPtr packet = m_sendList.DequeuePacket();
        if (!packet) return;
        if (!Transmit(*packet)) {
            m_sendList.RequeuePacket(std::move(packet));
            return;
        }
        dwLeft -= packet->GetLength();
    }
}

// False when the packet is to be tried again.
bool CEventUdpSock::Transmit(const CUdpPacket& packet) {
    if (platform::SendTo(m_sock.Get(), packet.GetBytes(), packet.m_destination) >= 0) return true;
    const int nError = platform::LastSocketError();
    if (nError != WSAEWOULDBLOCK) CountSendFailure(nError, packet.m_destination);
    return IsUnsendable(nError);
}

void CEventUdpSock::CountSendFailure(int nError, Endpoint destination) {
    ++m_dwSendFailures;
    if (!m_failureReport.IsDue()) return;
    WNET_LOG("Udp sock send failed %d times,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
             m_dwSendFailures, m_dwSockId, nError, IPToString(destination.dwIP).c_str(),
             destination.wPort);
    m_dwSendFailures = 0;
}

int CEventUdpSock::RecvData() {
    WAutoLock lock(&m_recvLock);
    for (int i = 0; i < kMaxReadsAtOnce; ++i) {
        if (!m_recvBuffer) m_recvBuffer = CGlobalConfig::BufferPool()->AllocOwned(kRecvBufferSize);
        if (!m_recvBuffer) {
            WNET_LOG(kNoBufferText, kRecvBufferSize);
            return -1;
        }

        Endpoint sender;
        const int nLength = platform::RecvFrom(
            m_sock.Get(), {m_recvBuffer->GetData(), m_recvBuffer->GetCapacity()}, &sender);
        if (nLength >= 0) {
            m_recvBuffer->m_dwLength = nLength;
            PushRecvData(sender.dwIP, sender.wPort);
            continue;
        }
        const int nError = platform::LastSocketError();
        if (nError == WSAEWOULDBLOCK) break;
        if (ConcernsOneDatagram(nError)) continue;
        WNET_LOG("Udp sock recv failed,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
                 m_dwSockId, nError, IPToString(sender.dwIP).c_str(), sender.wPort);
        return -1;
    }
    return 0;
}

}  // namespace WNET_NETWORK
