#include "platform/socket.h"

#include "platform/bsdsockets.h"

namespace platform {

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
