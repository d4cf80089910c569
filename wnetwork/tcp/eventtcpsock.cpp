#include "wnetwork/tcp/eventtcpsock.h"

#include <algorithm>
#include <climits>

#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using VIDIZAVO::WAutoLock;

namespace {

// A work thread has other sockets, and others wait for its slot lock.
constexpr int kReadsPerTurn = 16;
constexpr size_t kMaxWriteSize = 4096;
constexpr uint32_t kIdleRecvMs = 5000;

}  // namespace

int CEventTcpSock::RecvData() {
    WAutoLock lock(&m_recvLock);
    // A read would fail on a connect that is under way, or take its error. If data has overtaken
    // the connect's report, OnConnected comes back for it.
    if (m_bClosed || IsConnecting()) return 0;

    for (int i = 0; i < kReadsPerTurn && m_recvBuffer && CanDeliver(); ++i) {
        const bool bReadAhead = m_recvBuffer->m_dwLength > 0;
        if (!HasUnreadData()) break;
        const uint32_t dwLength = m_recvBuffer->m_dwLength;
        DeliverRecvBuffer(dwLength);
        // Every read re-arms FD_READ, so there is no need to read on until one would block.
        if (!bReadAhead && dwLength < kRecvBufferSize) break;
    }
    return m_recvBuffer ? 0 : -1;
}

// Finds out by reading. The bytes wait in the receive buffer until they can be delivered.
bool CEventTcpSock::HasUnreadData() {
    // A socket that never connected has nothing to read, and a read would only take the connect's
    // error and log it a second time, as a receive error.
    if (m_bClosed || IsConnecting()) return false;
    if (m_recvBuffer && m_recvBuffer->m_dwLength == 0) FillRecvBuffer();
    return m_recvBuffer && m_recvBuffer->m_dwLength > 0;
}

void CEventTcpSock::FillRecvBuffer() {
    const int nRead = platform::Recv(GetSocket(), {m_recvBuffer->GetData(), kRecvBufferSize});
    if (nRead > 0) {
        m_recvBuffer->m_dwLength = nRead;
        return;
    }
    // The end of the stream sets no error number: the one that is there is an old one.
    const int nError = nRead < 0 ? platform::LastSocketError() : 0;
    if (nError == WSAEWOULDBLOCK) return;
    WNET_LOG("sock recv error,sock = %d,sockid = %d,error = %d.\n", static_cast<int>(GetSocket()),
             GetSockId(), nError);
    m_recvBuffer.Reset();
}

int CEventTcpSock::CheckIdleRecv() {
    const uint32_t dwLastActivity = m_dwLastActivity;
    return timeGetTime() - dwLastActivity >= kIdleRecvMs ? RecvData() : 0;
}

int CEventTcpSock::SendDirect(const void* pData, uint32_t dwLength) {
    WAutoLock lock(&m_sendLock);
    if (!m_sendQueue.IsEmpty() || IsSendHeldBack()) return 0;
    // Its caller hears of a failure as WNET_ERR_SOCKET, so only the queue's failures are logged.
    int nIgnored = 0;
    const int nSent = SendBytes({static_cast<const uint8_t*>(pData), dwLength}, &nIgnored);
    if (nSent == static_cast<int>(dwLength)) ReportWritable();
    return nSent;
}

int CEventTcpSock::FlushSendQueue() {
    WAutoLock lock(&m_sendLock);
    if (m_bSendBroken) return -1;
    // The report for the last piece may have been held back.
    if (m_sendQueue.IsEmpty()) ReportWritable();

    int64_t nTotal = 0;
    while (!m_sendQueue.IsEmpty() && !IsSendHeldBack()) {
        int nError = 0;
        const int nSent = SendBytes(m_sendQueue.GetUnsent(), &nError);
        if (nSent < 0) {
            WNET_LOG("sock send error,sock = %d,sockid = %d,error = %d.\n",
                     static_cast<int>(GetSocket()), GetSockId(), nError);
            return -1;
        }
        nTotal += nSent;
        m_sendQueue.MarkSent(nSent);
        if (!m_sendQueue.GetUnsent().empty()) break;
        OnSendPieceDone();
    }
    return static_cast<int>(std::min<int64_t>(nTotal, INT_MAX));
}

// Stops short only when a write would block, which is what re-arms FD_WRITE.
int CEventTcpSock::SendBytes(std::span<const uint8_t> data, int* pnError) {
    size_t nTotal = 0;
    while (nTotal < data.size()) {
        const size_t nSize = std::min(data.size() - nTotal, kMaxWriteSize);
        const int nSent = platform::Send(GetSocket(), data.subspan(nTotal, nSize));
        if (nSent > 0) {
            nTotal += nSent;
            continue;
        }
        const int nError = platform::LastSocketError();
        if (nSent == 0 || nError == WSAEWOULDBLOCK) break;
        *pnError = nError;
        BreakStream();
        return -1;
    }
    return static_cast<int>(nTotal);
}

void CEventTcpSock::Wake() {
    if (SockWorkThreads* pThreads = m_pThreads) pThreads->Wake(GetSockId() - WNET_FIRST_TCP_SOCK);
}

}  // namespace WNET_NETWORK
