#include "platform/socket.h"

#include "platform/bsdsockets.h"

namespace platform {

SocketKind KindOf(SocketType type) {
    if (type == SocketType::kTcp) return {SOCK_STREAM, IPPROTO_TCP};
    if (type == SocketType::kUdp) return {SOCK_DGRAM, IPPROTO_UDP};
    return {SOCK_RAW, IPPROTO_ICMP};
}

uint16_t PortOfSocketAddress(const void* pAddress) {
    switch (ReadSocketAddress<decltype(sockaddr::sa_family)>(pAddress)) {
        case AF_INET:
            return ntohs(ReadSocketAddress<sockaddr_in>(pAddress).sin_port);
        case AF_INET6:
            return ntohs(ReadSocketAddress<sockaddr_in6>(pAddress).sin6_port);
        default:
            return 0;
    }
}

}  // namespace platform
