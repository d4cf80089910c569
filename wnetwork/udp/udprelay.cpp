/*
 * Writes and reads the header that a SOCKS5 relay expects before each datagram, and decides which
 * destinations go through the relay.
 */
#include "wnetwork/udp/udprelay.h"

#include <algorithm>

#include "baselib/byteorder.h"
#include "baselib/netutil.h"
#include "wnetwork/proxy/socks5address.h"

namespace WNET_NETWORK {
namespace {

constexpr auto kTypeIPv4 = static_cast<uint8_t>(Socks5AddressType::kIPv4);
constexpr size_t kPortOffset = kSocks5AddressOffset + sizeof(uint32_t);

constexpr uint32_t kMulticastMask = VIDIZAVO::MakeIP(240, 0, 0, 0);
constexpr uint32_t kMulticastNet = VIDIZAVO::MakeIP(224, 0, 0, 0);

}  // namespace

bool IsMulticastIP(uint32_t dwIP) {
    return (dwIP & kMulticastMask) == kMulticastNet;
}

void WriteRelayHeader(std::span<uint8_t, kRelayHeaderSize> header, Endpoint farEnd) {
    // Two reserved bytes and the fragment number.
    std::ranges::fill(header.first<kSocks5AddressTypeOffset>(), 0);
    header[kSocks5AddressTypeOffset] = kTypeIPv4;
    VIDIZAVO::StoreIP(header, kSocks5AddressOffset, farEnd.dwIP);
    VIDIZAVO::StoreBigEndian(header, kPortOffset, farEnd.wPort);
}

std::optional<Endpoint> ReadRelayHeader(std::span<const uint8_t> datagram) {
    // The size is tested first, so that the type byte and the fixed offsets lie inside the
    // datagram. Other address types have other lengths, and their data would not start at byte 10.
    if (datagram.size() < kRelayHeaderSize || datagram[kSocks5AddressTypeOffset] != kTypeIPv4) {
        return std::nullopt;
    }
    return Endpoint{VIDIZAVO::LoadIP(datagram, kSocks5AddressOffset),
                    VIDIZAVO::LoadBigEndian<uint16_t>(datagram, kPortOffset)};
}

bool UdpRelay::Carries(uint32_t dwDestIP) const {
    return m_control && dwDestIP != VIDIZAVO::kBroadcastIP && !IsMulticastIP(dwDestIP);
}

}  // namespace WNET_NETWORK
