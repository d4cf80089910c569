// Connecting, sending and receiving. A call that fails leaves a Winsock number for LastSocketError
// on every system, and none raises a signal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/socket.h"

namespace platform {

struct Endpoint {
    uint32_t dwIP = 0;
    uint16_t wPort = 0;

    bool operator==(const Endpoint&) const = default;
};

inline int LastSocketError() {
    return static_cast<int>(GetLastError());
}

// A TCP socket gets its port at once, even while the connections of an earlier owner wind down.
PLATFORM_API bool Bind(Socket sock, Endpoint local);

// With the largest backlog.
PLATFORM_API bool Listen(Socket sock);

// A non-blocking socket with no events selected, or kInvalidSocket. After WSAEMFILE or WSAENOBUFS
// the connection still waits, but FD_ACCEPT need not come again: call once more later.
PLATFORM_API Socket Accept(Socket listener, Endpoint* pRemote);

// A non-blocking connect that is under way fails with WSAEWOULDBLOCK.
PLATFORM_API bool Connect(Socket sock, Endpoint remote);

// Both directions. Keeps the last error, as CloseSocket does.
PLATFORM_API void Shutdown(Socket sock);

PLATFORM_API std::optional<Endpoint> LocalEndpoint(Socket sock);

// The number of bytes, or -1. Recv gives 0 once the peer has closed and everything has been read.
// A reset is not taken for that (except by Wine), whichever call or event has reported it before.
PLATFORM_API int Send(Socket sock, std::span<const uint8_t> data);
PLATFORM_API int Recv(Socket sock, std::span<uint8_t> buffer);
PLATFORM_API int SendTo(Socket sock, std::span<const uint8_t> data, Endpoint remote);
// A datagram that does not fit is used up and fails with WSAEMSGSIZE. An ICMP error about an
// earlier datagram is no failure.
PLATFORM_API int RecvFrom(Socket sock, std::span<uint8_t> buffer, Endpoint* pRemote);

enum class Readiness { kReady, kTimedOut, kFailed };

// For a socket with no events selected. The end of the stream and a reset count as readable.
PLATFORM_API Readiness WaitConnected(Socket sock, uint32_t dwTimeoutMs);
PLATFORM_API Readiness WaitReadable(Socket sock, uint32_t dwTimeoutMs);

enum class SocketOption {
    kNoDelay,
    kBroadcast,
    kMulticastTtl,
    kMulticastLoop,
    kSendBuffer,     // reads back as it was set, unless the system has a lower limit
    kReceiveBuffer,  // the same
    kSendTimeoutMs,  // 0 for none; a blocking call then fails with WSAETIMEDOUT
    kReceiveTimeoutMs,
};

PLATFORM_API bool SetSocketOption(Socket sock, SocketOption option, uint32_t dwValue);
PLATFORM_API std::optional<uint32_t> GetSocketOption(Socket sock, SocketOption option);

PLATFORM_API bool JoinGroup(Socket sock, uint32_t dwGroupIP, uint32_t dwInterfaceIP);
PLATFORM_API bool LeaveGroup(Socket sock, uint32_t dwGroupIP, uint32_t dwInterfaceIP);

// Makes the socket non-blocking and has the manual-reset event set whenever one of the FD_ events
// of the mask is recorded; the mask 0 ends that. An event serves one socket, and one thread at a
// time waits on it. Nothing need be recorded before that thread waits.
//
// An event is recorded once and then not again until it is re-armed: FD_READ by a receive, which
// therefore need not go on until it would block, FD_ACCEPT by Accept, FD_WRITE by a send that would
// block or was short. FD_WRITE is also recorded when the socket is selected or connects. FD_CONNECT
// and FD_CLOSE come once. FD_CLOSE may come while there is still data to read, and the end of that
// data need not be announced again.
PLATFORM_API bool EventSelect(Socket sock, HANDLE hEvent, long nMask);

// Gets the calling thread what it needs to wait on such events, which may be a descriptor. A thread
// that has not done this tries at each wait, and the wait fails if it cannot.
PLATFORM_API bool PrepareSocketWaits();

struct NetworkEvents {
    long nEvents = 0;
    int nAcceptError = 0;
    int nConnectError = 0;
    int nReadError = 0;
    int nWriteError = 0;
    int nCloseError = 0;
};

// Takes what has been recorded and resets the event.
PLATFORM_API std::optional<NetworkEvents> EnumNetworkEvents(Socket sock, HANDLE hEvent);

}  // namespace platform
