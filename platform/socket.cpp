#include "platform/socket.h"

#include "platform/bsdsockets.h"

namespace platform {

SocketKind KindOf(SocketType type) {
    if (type == SocketType::kTcp) return {SOCK_STREAM, IPPROTO_TCP};
    if (type == SocketType::kUdp) return {SOCK_DGRAM, IPPROTO_UDP};
    return {SOCK_RAW, IPPROTO_ICMP};
}

namespace {

int FamilyOf(const void* pAddress) {
    return ReadSocketAddress<decltype(sockaddr::sa_family)>(pAddress);
}

sockaddr_in6 MapToIPv6(const sockaddr_in& address) {
    constexpr size_t kMarkOffset = 10;
    constexpr size_t kIPv4Offset = 12;
    sockaddr_in6 mapped = {};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = address.sin_port;
    std::memset(&mapped.sin6_addr.s6_addr[kMarkOffset], UINT8_MAX, kIPv4Offset - kMarkOffset);
    std::memcpy(&mapped.sin6_addr.s6_addr[kIPv4Offset], &address.sin_addr,
                sizeof(address.sin_addr));
    return mapped;
}

template <typename Address>
size_t WriteAddress(const Address& address, SocketAddressBuffer buffer) {
    static_assert(sizeof(address) <= kSocketAddressSize);
    std::memcpy(buffer.data(), &address, sizeof(address));
    return sizeof(address);
}

}  // namespace

size_t ConvertSocketAddress(const void* pAddress, AddressFamily family,
                            SocketAddressBuffer converted) {
    if (FamilyOf(pAddress) == AF_INET) {
        const auto address = ReadSocketAddress<sockaddr_in>(pAddress);
        if (family == AddressFamily::kIPv4) return WriteAddress(address, converted);
        if (family == AddressFamily::kIPv6) return WriteAddress(MapToIPv6(address), converted);
    } else if (FamilyOf(pAddress) == AF_INET6 && family == AddressFamily::kIPv6) {
        return WriteAddress(ReadSocketAddress<sockaddr_in6>(pAddress), converted);
    }
    return 0;
}

uint16_t PortOfSocketAddress(const void* pAddress) {
    switch (FamilyOf(pAddress)) {
        case AF_INET:
            return ntohs(ReadSocketAddress<sockaddr_in>(pAddress).sin_port);
        case AF_INET6:
            return ntohs(ReadSocketAddress<sockaddr_in6>(pAddress).sin6_port);
        default:
            return 0;
    }
}

}  // namespace platform
