// Datagrams through a SOCKS5 proxy's UDP relay (RFC 1928, section 7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/socketio.h"

namespace WNET_NETWORK {

using platform::Endpoint;

inline constexpr size_t kRelayHeaderSize = 10;

// 224.0.0.0/4.
bool IsMulticastIP(uint32_t dwIP);

void WriteRelayHeader(std::span<uint8_t, kRelayHeaderSize> header, Endpoint farEnd);

// The far end. Nothing when the datagram is shorter than a header or its address is not IPv4.
std::optional<Endpoint> ReadRelayHeader(std::span<const uint8_t> datagram);

// A socket's association with a relay, or none. It lasts as long as the control connection.
class UdpRelay {
public:
    UdpRelay() = default;
    UdpRelay(platform::UniqueSocket control, Endpoint address)
        : m_control(std::move(control)), m_address(address) {}

    Endpoint GetAddress() const { return m_address; }

    // Broadcasts and multicasts are meant for the local network, and go directly.
    bool Carries(uint32_t dwDestIP) const;

    // Only the relay may say in a header whom a datagram is from.
    bool IsRelay(Endpoint sender) const { return m_control && sender == m_address; }

private:
    platform::UniqueSocket m_control;
    Endpoint m_address;
};

}  // namespace WNET_NETWORK
