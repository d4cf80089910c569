#include "wnetwork/proxy/proxyconnection.h"

#include <algorithm>
#include <utility>

namespace WNET_NETWORK {

bool ProxyConnection::Open() {
    m_sock.Reset(platform::OpenSocket(platform::SocketType::kTcp));
    return static_cast<bool>(m_sock);
}

bool ProxyConnection::Connect(platform::Endpoint proxy) {
    return platform::Connect(m_sock.Get(), proxy);
}

bool ProxyConnection::Send(std::span<const uint8_t> request) {
    m_reply.clear();
    m_dwSentAt = GetTickCount();
    return request.size() <= kMaxMessageSize &&
           std::cmp_equal(platform::Send(m_sock.Get(), request), request.size());
}

bool ProxyConnection::Receive(const BytesMissing& bytesMissing) {
    while (const auto missing = bytesMissing(m_reply)) {
        if (*missing == 0) return true;
        if (*missing > kMaxMessageSize - m_reply.size() || !ReceiveUpTo(*missing)) break;
    }
    return false;
}

bool ProxyConnection::Exchange(std::span<const uint8_t> request, size_t nReplySize) {
    return Send(request) &&
           Receive([nReplySize](auto received) { return nReplySize - received.size(); });
}

bool ProxyConnection::ReceiveUpTo(size_t nCount) {
    const uint32_t dwElapsedMs = GetTickCount() - m_dwSentAt;
    if (dwElapsedMs >= kReplyTimeoutMs ||
        platform::WaitReadable(m_sock.Get(), kReplyTimeoutMs - dwElapsedMs) !=
            platform::Readiness::kReady) {
        return false;
    }
    const size_t nBefore = m_reply.size();
    m_reply.resize(nBefore + nCount);
    const int nRead = platform::Recv(m_sock.Get(), std::span(m_reply).subspan(nBefore));
    m_reply.resize(nBefore + std::max(nRead, 0));
    return nRead > 0;
}

}  // namespace WNET_NETWORK
