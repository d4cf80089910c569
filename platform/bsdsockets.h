// The BSD socket interface, as far as both systems share it. For the layer's own sources only.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/kernel.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

// A socket address as one of the system's address types, which it must be long enough for.
template <typename Address>
Address ReadSocketAddress(const void* pAddress) {
    Address address;
    std::memcpy(&address, pAddress, sizeof(address));
    return address;
}

// The address within an IPv4 socket address.
inline uint32_t IPv4Of(const void* pAddress) {
    return ReadSocketAddress<sockaddr_in>(pAddress).sin_addr.s_addr;
}

// The addresses of those of ListInterfaces that are up.
std::optional<std::vector<uint32_t>> AddressesOfInterfacesUp();

}  // namespace platform
