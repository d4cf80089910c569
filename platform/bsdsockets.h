// The BSD socket interface, as far as both systems share it. For the layer's own sources only.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/socketio.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

inline NativeSocket Native(Socket sock) {
    return static_cast<NativeSocket>(sock);
}

// For the result of a BSD call that has just returned. A failure leaves its Winsock number as the
// last error.
bool Succeeded(int nResult);

// An endpoint as the BSD calls take and give it.
struct SocketAddress {
    SocketAddress() = default;
    explicit SocketAddress(Endpoint endpoint) {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = endpoint.dwIP;
        address.sin_port = htons(endpoint.wPort);
    }

    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&address); }
    Endpoint ToEndpoint() const { return {address.sin_addr.s_addr, ntohs(address.sin_port)}; }

    sockaddr_in address = {};
    socklen_t nLength = sizeof(address);
};

struct SocketKind {
    int nType;
    int nProtocol;
};

SocketKind KindOf(SocketType type);

struct OptionName {
    int nLevel;
    int nName;
};

OptionName NameOf(SocketOption option);

template <typename Value>
bool WriteOption(Socket sock, OptionName name, const Value& value) {
    return Succeeded(setsockopt(Native(sock), name.nLevel, name.nName,
                                reinterpret_cast<const char*>(&value), sizeof(value)));
}

template <typename Value>
std::optional<Value> ReadOption(Socket sock, OptionName name) {
    // Zeroed, since Windows writes a single byte for some options.
    Value value = {};
    socklen_t nLength = sizeof(value);
    if (!Succeeded(getsockopt(Native(sock), name.nLevel, name.nName,
                              reinterpret_cast<char*>(&value), &nLength))) {
        return std::nullopt;
    }
    return value;
}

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
