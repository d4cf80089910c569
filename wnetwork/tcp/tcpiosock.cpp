#include "wnetwork/tcp/tcpiosock.h"

#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using platform::IoOperation;
using VIDIZAVO::WAutoLock;

void CTcpIOSock::SetCompletionPort(platform::CompletionPort* pPort) {
    WAutoLock lock(&m_wakeLock);
    m_pPort = pPort;
}

void CTcpIOSock::OnCreated() {
    // After a connect that was waited for, there is no OnConnect.
    if (IsConnected()) StartIo();
}

void CTcpIOSock::StartIo() {
    WAutoLock recvLock(&m_recvLock);
    {
        WAutoLock sendLock(&m_sendLock);
        m_bAttached = m_pPort && m_pPort->Attach(GetSocket(), GetSocket());
        FlushSendQueue();
    }
    if (!m_bAttached) {
        OnClose();
    } else if (RecvData() < 0) {
        Wake();
    }
}

void CTcpIOSock::OnClosing() {
    WAutoLock lock(&m_wakeLock);
    m_pPort = nullptr;
    m_bAttached = false;
    m_recv.Clear();
    m_send.Clear();
    m_wake.Clear();
}

void CTcpIOSock::Wake() {
    WAutoLock lock(&m_wakeLock);
    if (m_pPort && !m_wake.IsPending()) m_wake.PostCompletion(*m_pPort);
}

int CTcpIOSock::OnCompleted(OverlappedTag tag, const platform::Completion& completion) {
    if (tag == OverlappedTag::kRecv) {
        OnRecvDone(completion);
    } else if (tag == OverlappedTag::kWake) {
        WAutoLock lock(&m_wakeLock);
        m_wake.Finish();
    } else if (completion.dwBytes == 0 && completion.nError == 0 && !IsConnected()) {
        return OnConnect();
    } else {
        OnSendDone(completion);
    }
    if (tag != OverlappedTag::kRecv) OnWrite();
    if (tag == OverlappedTag::kSend || OnRead() >= 0) return 0;
    OnClose();
    return -1;
}

bool CTcpIOSock::HasUnreadData() {
    return !m_bClosed && m_recvBuffer && m_recvBuffer->m_dwLength > 0;
}

int CTcpIOSock::RecvData() {
    WAutoLock lock(&m_recvLock);
    if (m_bClosed || !m_bAttached || m_recv.IsPending()) return 0;
    if (HasUnreadData()) {
        if (!CanDeliver()) return 0;
        DeliverRecvBuffer(m_recvBuffer->m_dwLength);
    }
    if (!m_recvBuffer) return -1;
    if (m_recv.Post(*m_pPort, GetSocket(), IoOperation::kRecv, m_recvBuffer,
                    {m_recvBuffer->GetData(), kRecvBufferSize})) {
        return 0;
    }
    const int nError = platform::LastSocketError();
    WNET_LOG("CTcpIOSock postread failed,sock = %d, sock id = %d, error = %d.\n",
             static_cast<int>(GetSocket()), GetSockId(), nError);
    m_recvBuffer.Reset();
    return -1;
}

// The bytes wait in the receive buffer until they can be delivered.
void CTcpIOSock::OnRecvDone(const platform::Completion& completion) {
    WAutoLock lock(&m_recvLock);
    m_recv.Finish();
    m_recvBuffer->m_dwLength = completion.dwBytes;
    if (completion.dwBytes > 0) return;
    WNET_LOG(
        "CTcpIOSock onrecv failed,dwBytesTransferred == 0, sock = %d, sock id = %d,error = %d.\n",
        static_cast<int>(GetSocket()), GetSockId(), completion.nError);
    m_recvBuffer.Reset();
}

int CTcpIOSock::FlushSendQueue() {
    WAutoLock lock(&m_sendLock);
    if (m_bSendBroken) return -1;
    // The report for the last piece may have been held back.
    if (m_sendQueue.IsEmpty()) ReportWritable();
    if (!m_bAttached || m_send.IsPending() || m_sendQueue.IsEmpty() || IsSendHeldBack()) return 0;
    if (m_send.Post(*m_pPort, GetSocket(), IoOperation::kSend, m_sendQueue.SharePiece(),
                    m_sendQueue.GetUnsent())) {
        return 0;
    }
    const int nError = platform::LastSocketError();
    WNET_LOG("CTcpIOSock postwrite failed,sock = %d, sock id = %d, error = %d.\n",
             static_cast<int>(GetSocket()), GetSockId(), nError);
    StopSending(nError);
    return -1;
}

void CTcpIOSock::OnSendDone(const platform::Completion& completion) {
    WAutoLock lock(&m_sendLock);
    m_send.Finish();
    if (completion.dwBytes == 0) {
        WNET_LOG(
            "CTcpIOSock onsend failed,dwBytesTransferred == 0, sock = %d, sock id = %d,error = %d.\n",
            static_cast<int>(GetSocket()), GetSockId(), completion.nError);
        StopSending(completion.nError);
        return;
    }
    m_sendQueue.MarkSent(completion.dwBytes);
    if (m_sendQueue.GetUnsent().empty()) OnSendPieceDone();
}

void CTcpIOSock::StopSending(int nError) {
    BreakStream();
    // The receiving side must come to an end too. On a lost connection it does so by itself, after
    // the data that a shutdown might discard.
    if (nError != WSAECONNRESET && nError != WSAECONNABORTED) platform::Shutdown(GetSocket());
}

}  // namespace WNET_NETWORK
