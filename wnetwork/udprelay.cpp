#include "wnetwork/udprelay.h"

#include <algorithm>

#include "baselib/byteorder.h"
#include "baselib/netutil.h"

namespace WNET_NETWORK {
namespace {

// Two reserved bytes and the fragment number come first.
constexpr size_t kAddressTypeOffset = 3;
constexpr size_t kAddressOffset = 4;
constexpr size_t kPortOffset = 8;
constexpr uint8_t kAddressTypeIPv4 = 1;

constexpr uint32_t kMulticastMask = VIDIZAVO::MakeIP(240, 0, 0, 0);
constexpr uint32_t kMulticastNet = VIDIZAVO::MakeIP(224, 0, 0, 0);

}  // namespace

bool IsMulticastIP(uint32_t dwIP) {
    return (dwIP & kMulticastMask) == kMulticastNet;
}

void WriteRelayHeader(std::span<uint8_t, kRelayHeaderSize> header, Endpoint farEnd) {
    std::ranges::fill(header.first<kAddressTypeOffset>(), 0);
    header[kAddressTypeOffset] = kAddressTypeIPv4;
    VIDIZAVO::StoreIP(header, kAddressOffset, farEnd.dwIP);
    VIDIZAVO::StoreBigEndian(header, kPortOffset, farEnd.wPort);
}

std::optional<Endpoint> ReadRelayHeader(std::span<const uint8_t> datagram) {
    if (datagram.size() < kRelayHeaderSize || datagram[kAddressTypeOffset] != kAddressTypeIPv4) {
        return std::nullopt;
    }
    return Endpoint{VIDIZAVO::LoadIP(datagram, kAddressOffset),
                    VIDIZAVO::LoadBigEndian<uint16_t>(datagram, kPortOffset)};
}

bool UdpRelay::Carries(uint32_t dwDestIP) const {
    return m_control && dwDestIP != VIDIZAVO::kBroadcastIP && !IsMulticastIP(dwDestIP);
}

}  // namespace WNET_NETWORK
