// Thin wrappers over the system's IPv4 sockets. Addresses are uint32_t in network order, ports are
// in host order. A call that fails leaves a Winsock number as the last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/kernel.h"

namespace platform {

using Socket = intptr_t;
inline constexpr Socket kInvalidSocket = -1;

enum class SocketType { kTcp, kUdp, kRawIcmp };

// A blocking socket that child processes do not inherit, or kInvalidSocket. It holds the socket
// library started until it is closed.
PLATFORM_API Socket OpenSocket(SocketType type);

// Ends its event selection too, and keeps the last error. Does nothing for kInvalidSocket.
PLATFORM_API void CloseSocket(Socket sock);

// A socket with events selected cannot be made blocking.
PLATFORM_API bool SetNonBlocking(Socket sock, bool bNonBlocking);

// The port of one of the system's IPv4 or IPv6 socket addresses; 0 for any other family.
PLATFORM_API uint16_t PortOfSocketAddress(const void* pAddress);

enum class AddressFamily { kIPv4, kIPv6, kOther };

// Room for a socket address of either family.
inline constexpr size_t kSocketAddressSize = 28;
using SocketAddressBuffer = std::span<std::byte, kSocketAddressSize>;

// Writes one of the system's socket addresses in the wanted family: a copy, or for IPv4 as IPv6 the
// mapped address ::ffff:a.b.c.d. Returns its size, or 0 for any other combination.
PLATFORM_API size_t ConvertSocketAddress(const void* pAddress, AddressFamily family,
                                         SocketAddressBuffer converted);

// Owns a socket and closes it.
class UniqueSocket {
public:
    UniqueSocket() = default;
    explicit UniqueSocket(Socket sock) : m_sock(sock) {}
    UniqueSocket(UniqueSocket&& other) noexcept : m_sock(other.Release()) {}
    ~UniqueSocket() { Reset(); }

    UniqueSocket& operator=(UniqueSocket&& other) noexcept {
        Reset(other.Release());
        return *this;
    }

    explicit operator bool() const { return m_sock != kInvalidSocket; }
    Socket Get() const { return m_sock; }
    [[nodiscard]] Socket Release() { return std::exchange(m_sock, kInvalidSocket); }
    void Reset(Socket sock = kInvalidSocket) { CloseSocket(std::exchange(m_sock, sock)); }

private:
    Socket m_sock = kInvalidSocket;
};

}  // namespace platform
