/*
 * Builds raw socket addresses and puts sockets into states that tests need. MakeSocketAddress
 * copies the bytes out of a zeroed system structure; the other functions act directly on a socket.
 * IsNonBlocking goes a different way on each system, and on Windows it leaves a receive timeout
 * set.
 */
#include "platform/bsdsockets.h"
#include "platform/testing.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace platform::testing {
namespace {

template <typename Address>
std::vector<std::byte> BytesOf(const Address& address) {
    const auto* pBytes = reinterpret_cast<const std::byte*>(&address);
    return {pBytes, pBytes + sizeof(address)};
}

}  // namespace

std::vector<std::byte> MakeSocketAddress(AddressFamily family, uint16_t wPort) {
    if (family == AddressFamily::kIPv6) {
        sockaddr_in6 address = {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(wPort);
        return BytesOf(address);
    }
    sockaddr_in address = {};
    // Any family other than IPv4 and IPv6 is tagged AF_UNIX but keeps the size and layout of
    // sockaddr_in.
    address.sin_family = family == AddressFamily::kIPv4 ? AF_INET : AF_UNIX;
    address.sin_port = htons(wPort);
    return BytesOf(address);
}

void ShortenBacklog(Socket listener) {
    listen(Native(listener), 0);
}

void CloseAbortively(UniqueSocket sock) {
    // Linger on with zero seconds turns the close into a reset, so it must be set before sock is
    // destroyed on return.
    const linger atOnce = {1, 0};
    setsockopt(Native(sock.Get()), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&atOnce),
               sizeof(atOnce));
}

bool IsNonBlocking(Socket udpSock) {
#ifdef _WIN32
    // The mode cannot be read here, but it shows in how a receive fails.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Windows fails recv on an unbound UDP socket with WSAEINVAL, whatever its mode.
    bind(udpSock, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // A blocking socket then gives up with WSAETIMEDOUT instead of waiting for good.
    const DWORD dwTimeoutMs = 1;
    setsockopt(udpSock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&dwTimeoutMs),
               sizeof(dwTimeoutMs));
    char ch = 0;
    return recv(udpSock, &ch, 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK;
#else
    return (fcntl(static_cast<int>(udpSock), F_GETFL) & O_NONBLOCK) != 0;
#endif
}

}  // namespace platform::testing
