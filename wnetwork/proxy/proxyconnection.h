#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/socketio.h"

namespace WNET_NETWORK {

// A blocking connection to a proxy, used for requests and their replies. It never reads beyond a
// reply, for what follows may be the tunnel's. Not thread-safe.
class ProxyConnection {
public:
    // Both are for a reply as a whole, so that a proxy cannot hold the caller by dripping bytes.
    static constexpr uint32_t kReplyTimeoutMs = 15000;
    static constexpr size_t kMaxMessageSize = 10239;

    // Given the reply so far: how many more bytes are needed at least, or nothing to give up.
    using BytesMissing = std::function<std::optional<size_t>(std::span<const uint8_t>)>;

    // Replaces the socket by a new one.
    bool Open();
    bool Connect(platform::Endpoint proxy);
    void Close() { m_sock.Reset(); }
    platform::UniqueSocket Release() { return std::move(m_sock); }
    int SocketNumber() const { return static_cast<int>(m_sock.Get()); }

    // Forgets the last reply and starts the time for the next.
    bool Send(std::span<const uint8_t> request);

    // Adds to the reply until nothing is missing. False when it ends early or breaks a limit.
    bool Receive(const BytesMissing& bytesMissing);

    // For a reply of a fixed size.
    bool Exchange(std::span<const uint8_t> request, size_t nReplySize);

    std::span<const uint8_t> Reply() const { return m_reply; }

private:
    bool ReceiveUpTo(size_t nCount);

    platform::UniqueSocket m_sock;
    std::vector<uint8_t> m_reply;
    uint32_t m_dwSentAt = 0;
};

}  // namespace WNET_NETWORK
