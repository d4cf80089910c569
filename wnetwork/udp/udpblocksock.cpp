#include "wnetwork/udp/udpblocksock.h"

#include <algorithm>
#include <span>

#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

namespace {

constexpr uint32_t kStopCheckMs = 50;

}  // namespace

BOOL CUdpBlockSock::StartRecv() {
    m_bStopRecv = false;
    // The thread waits outside the receive call, which holds the receive lock and cannot be
    // stopped.
    return platform::SetNonBlocking(GetSocket(), true) && StartThread(TRUE, nullptr);
}

void CUdpBlockSock::StopRecv() {
    m_bStopRecv = true;
    StopThread();
}

DWORD CUdpBlockSock::ThreadProc() {
    while (!m_bStopRecv) {
        const platform::Readiness readiness = platform::WaitReadable(GetSocket(), kStopCheckMs);
        if (readiness == platform::Readiness::kTimedOut) continue;
        if (readiness == platform::Readiness::kFailed || IsClosed() || RecvData() < 0) {
            WNET_LOG("sock %d thread quited.\n", m_dwSockId);
            break;
        }
    }
    return 0;
}

uint32_t CUdpBlockSock::SendData(const void* pData, uint32_t dwLength, uint32_t dwIP,
                                 uint16_t wPort) {
    Endpoint destination{dwIP, wPort};
    if (dwLength > WNET_MAX_UDP_SEND) return WNET_ERR_PARAM;
    if (const uint32_t dwError = CheckSend(pData, dwLength, destination)) return dwError;

    std::span datagram(static_cast<const uint8_t*>(pData), dwLength);
    BufferPtr buffer;
    if (m_relay.Carries(dwIP)) {
        buffer = AllocBuffer(kRelayHeaderSize + dwLength);
        if (!buffer) return WNET_ERR_NO_MEMORY;
        const std::span relayed(buffer->GetData(), kRelayHeaderSize + dwLength);
        WriteRelayHeader(relayed.first<kRelayHeaderSize>(), destination);
        std::copy(datagram.begin(), datagram.end(), relayed.begin() + kRelayHeaderSize);
        datagram = relayed;
        destination = m_relay.GetAddress();
    }
    return platform::SendTo(GetSocket(), datagram, destination) < 0 ? WNET_ERR_SOCKET : WNET_OK;
}

}  // namespace WNET_NETWORK
