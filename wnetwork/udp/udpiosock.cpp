#include "wnetwork/udp/udpiosock.h"

#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using platform::IoOperation;
using VIDIZAVO::WAutoLock;

uint32_t CUdpIOSock::AttachCompletionPort(platform::CompletionPort* pPort) {
    if (!m_sock) {
        Close();
        return WNET_ERR_NOT_INIT;
    }
    m_pPort = pPort;
    if (!pPort || !pPort->Attach(GetSocket(), GetSocket()) || RecvData() < 0) {
        Close();
        return WNET_ERR_FAIL;
    }
    KickSend();
    return WNET_OK;
}

void CUdpIOSock::Close() {
    CUdpSock::Close();
    WAutoLock recvLock(&m_recvLock);
    WAutoLock sendLock(&m_sendLock);
    m_pPort = nullptr;
    m_recv.Clear();
    m_send.Clear();
}

int CUdpIOSock::OnCompleted(OverlappedTag tag, const platform::Completion& completion) {
    if (tag == OverlappedTag::kRecv ? OnRecvDone(completion) : OnSendDone(completion)) return 0;
    OnClose();
    return -1;
}

int CUdpIOSock::RecvData() {
    WAutoLock lock(&m_recvLock);
    while (!m_recv.IsPending()) {
        if (!m_recvBuffer) m_recvBuffer = AllocBuffer(kRecvBufferSize);
        if (!m_recvBuffer) return -1;
        if (m_recv.Post(*m_pPort, GetSocket(), IoOperation::kRecvFrom, m_recvBuffer,
                        {m_recvBuffer->GetData(), kRecvBufferSize})) {
            break;
        }
        const int nError = platform::LastSocketError();
        WNET_LOG("UdpIOSock postread failed,sock = %d, sock id = %d, error = %d.\n",
                 static_cast<int>(GetSocket()), m_dwSockId, nError);
        // Otherwise it has used up the echo of one undelivered datagram.
        if (nError != WSAECONNRESET) return -1;
    }
    return 0;
}

bool CUdpIOSock::OnRecvDone(const platform::Completion& completion) {
    WAutoLock lock(&m_recvLock);
    m_recv.Finish();
    if (IsClosed()) return false;
    if (const int nError = completion.nError) {
        WNET_LOG(
            "UdpIOSock onrecv failed,dwBytesTransferred == 0, sock = %d, sock id = %d,error = %d.\n",
            static_cast<int>(GetSocket()), m_dwSockId, nError);
        if (nError != WSAECONNRESET && nError != WSAEMSGSIZE) return false;
    } else {
        // An empty datagram is one like any other, or anybody could close the socket with it.
        m_recvBuffer->m_dwLength = completion.dwBytes;
        PushRecvData(completion.pRequest->remote.dwIP, completion.pRequest->remote.wPort);
    }
    return RecvData() >= 0;
}

int CUdpIOSock::KickSend() {
    WAutoLock lock(&m_sendLock);
    int nResult = 0;
    while (m_pPort && !m_send.IsPending()) {
        const PacketPtr packet = m_sendList.DequeuePacket();
        if (!packet || m_send.Post(*m_pPort, GetSocket(), IoOperation::kSendTo, packet,
                                   packet->GetBytes(), packet->m_destination)) {
            break;
        }
        const int nError = platform::LastSocketError();
        WNET_LOG("UdpIOSock postwrite failed,sock = %d, sock id = %d, error = %d.\n",
                 static_cast<int>(GetSocket()), m_dwSockId, nError);
        nResult = -1;
    }
    return nResult;
}

bool CUdpIOSock::OnSendDone(const platform::Completion& completion) {
    WAutoLock lock(&m_sendLock);
    m_send.Finish();
    if (completion.dwBytes == 0) {
        WNET_LOG(
            "UdpIOSock onsend failed,dwBytesTransferred == 0, sock = %d, sock id = %d,error = %d.\n",
            static_cast<int>(GetSocket()), m_dwSockId, completion.nError);
        return false;
    }
    KickSend();
    return true;
}

}  // namespace WNET_NETWORK
