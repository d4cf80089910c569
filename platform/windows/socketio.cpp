#include "platform/socketio.h"

#include <algorithm>
#include <climits>

#include "platform/bsdsockets.h"
#include "platform/network.h"

namespace platform {
namespace {

int LengthOf(std::span<const uint8_t> bytes) {
    return static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX));
}

const char* CharsOf(std::span<const uint8_t> bytes) {
    return reinterpret_cast<const char*>(bytes.data());
}

char* CharsOf(std::span<uint8_t> bytes) {
    return reinterpret_cast<char*>(bytes.data());
}

// A set here is a list of handles, so their values do not matter. WSAPoll would miss a failed
// connect on older systems.
Readiness Select(fd_set* pRead, fd_set* pWrite, fd_set* pFailed, uint32_t dwTimeoutMs) {
    constexpr uint32_t kThousand = 1000;
    timeval limit = {static_cast<long>(dwTimeoutMs / kThousand),
                     static_cast<long>(dwTimeoutMs % kThousand * kThousand)};
    const int nReady =
        select(0, pRead, pWrite, pFailed, dwTimeoutMs == INFINITE ? nullptr : &limit);
    if (!Succeeded(nReady)) return Readiness::kFailed;
    return nReady == 0 ? Readiness::kTimedOut : Readiness::kReady;
}

fd_set SetOf(Socket sock) {
    return {1, {Native(sock)}};
}

// An accepted socket takes a start of the socket library of its own, as an opened one does, for
// CloseSocket to give back.
Socket AcceptOne(Socket listener, SocketAddress& remote) {
    const SOCKET sock = accept(listener, remote.Get(), &remote.nLength);
    if (sock == INVALID_SOCKET) return kInvalidSocket;
    if (StartSocketLibrary()) return static_cast<Socket>(sock);
    closesocket(sock);
    return kInvalidSocket;
}

}  // namespace

bool Bind(Socket sock, Endpoint local) {
    // No SO_REUSEADDR: here it is not needed, and would take a port that is in use.
    SocketAddress address(local);
    return Succeeded(bind(sock, address.Get(), address.nLength));
}

bool Listen(Socket sock) {
    return Succeeded(listen(sock, SOMAXCONN));
}

Socket Accept(Socket listener, Endpoint* pRemote) {
    SocketAddress remote;
    UniqueSocket sock;
    do {
        // A connection that was reset while it waited says nothing about the listener.
        sock.Reset(AcceptOne(listener, remote));
    } while (!sock && LastSocketError() == WSAECONNRESET);

    // It has inherited the listener's selection.
    if (!sock || !EventSelect(sock.Get(), nullptr, 0)) return kInvalidSocket;
    if (!SetNonBlocking(sock.Get(), true)) return kInvalidSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(sock.Get()), HANDLE_FLAG_INHERIT, 0);
    if (pRemote) *pRemote = remote.ToEndpoint();
    return sock.Release();
}

bool Connect(Socket sock, Endpoint remote) {
    SocketAddress address(remote);
    return Succeeded(connect(sock, address.Get(), address.nLength));
}

void Shutdown(Socket sock) {
    // Teardown on a failure path: the error that led there is the caller's to report. Winsock
    // clears it on success, and fails on a socket that was never connected.
    const DWORD dwError = GetLastError();
    shutdown(sock, SD_BOTH);
    SetLastError(dwError);
}

int Send(Socket sock, std::span<const uint8_t> data) {
    // Only a send that fails re-arms FD_WRITE, so a short one is followed up.
    int nTotal = 0;
    do {
        const int nSent = send(sock, CharsOf(data) + nTotal, LengthOf(data) - nTotal, 0);
        if (nSent <= 0) return nTotal > 0 ? nTotal : nSent;
        nTotal += nSent;
    } while (nTotal < LengthOf(data));
    return nTotal;
}

int Recv(Socket sock, std::span<uint8_t> buffer) {
    return recv(sock, CharsOf(buffer), LengthOf(buffer), 0);
}

int SendTo(Socket sock, std::span<const uint8_t> data, Endpoint remote) {
    SocketAddress address(remote);
    return sendto(sock, CharsOf(data), LengthOf(data), 0, address.Get(), address.nLength);
}

int RecvFrom(Socket sock, std::span<uint8_t> buffer, Endpoint* pRemote) {
    SocketAddress remote;
    int nReceived = 0;
    // Not every provider can be told to keep ICMP errors to itself.
    do {
        nReceived =
            recvfrom(sock, CharsOf(buffer), LengthOf(buffer), 0, remote.Get(), &remote.nLength);
    } while (nReceived < 0 &&
             (LastSocketError() == WSAECONNRESET || LastSocketError() == WSAENETRESET));
    if (pRemote) *pRemote = remote.ToEndpoint();
    return nReceived;
}

Readiness WaitConnected(Socket sock, uint32_t dwTimeoutMs) {
    fd_set connected = SetOf(sock);
    fd_set failed = SetOf(sock);
    const Readiness readiness = Select(nullptr, &connected, &failed, dwTimeoutMs);
    if (readiness != Readiness::kReady || failed.fd_count == 0) return readiness;
    SetLastError(ReadOption<int>(sock, {SOL_SOCKET, SO_ERROR}).value_or(WSAENOTSOCK));
    return Readiness::kFailed;
}

Readiness WaitReadable(Socket sock, uint32_t dwTimeoutMs) {
    fd_set readable = SetOf(sock);
    return Select(&readable, nullptr, nullptr, dwTimeoutMs);
}

bool SetSocketOption(Socket sock, SocketOption option, uint32_t dwValue) {
    return WriteOption(sock, NameOf(option), dwValue);
}

std::optional<uint32_t> GetSocketOption(Socket sock, SocketOption option) {
    return ReadOption<uint32_t>(sock, NameOf(option));
}

bool PrepareSocketWaits() {
    return true;
}

bool EventSelect(Socket sock, HANDLE hEvent, long nMask) {
    return Succeeded(WSAEventSelect(sock, hEvent, nMask));
}

std::optional<NetworkEvents> EnumNetworkEvents(Socket sock, HANDLE hEvent) {
    WSANETWORKEVENTS events = {};
    if (!Succeeded(WSAEnumNetworkEvents(sock, hEvent, &events))) return std::nullopt;
    return NetworkEvents{.nEvents = events.lNetworkEvents,
                         .nAcceptError = events.iErrorCode[FD_ACCEPT_BIT],
                         .nConnectError = events.iErrorCode[FD_CONNECT_BIT],
                         .nReadError = events.iErrorCode[FD_READ_BIT],
                         .nWriteError = events.iErrorCode[FD_WRITE_BIT],
                         .nCloseError = events.iErrorCode[FD_CLOSE_BIT]};
}

}  // namespace platform
