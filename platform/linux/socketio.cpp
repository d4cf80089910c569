/*
 * Offers Winsock's socket calls on top of the kernel's. The calls that move data or change a
 * connection look up the SocketState of the socket, make the system call, and then tell the state
 * how it went: Arm lets an event be reported again, Enter starts a new phase, and NoteFailure
 * turns the errno into a Winsock number. The state is told only after the system call, since
 * before it the old readiness would be reported once more. Where the state is told in between,
 * errno is copied first, because those calls may overwrite it.
 */
#include "platform/socketio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/bsdsockets.h"
#include "platform/linux/handles.h"
#include "platform/linux/socketerrors.h"
#include "platform/linux/socketstate.h"
#include "platform/linux/waiter.h"

namespace platform {
namespace {

using Phase = SocketState::Phase;

constexpr int kFailure = -1;

// The kernel doubles a buffer's size to allow for its bookkeeping.
constexpr uint32_t kBufferFactor = 2;

bool IsBufferSize(SocketOption option) {
    return option == SocketOption::kSendBuffer || option == SocketOption::kReceiveBuffer;
}

bool IsTimeout(SocketOption option) {
    return option == SocketOption::kSendTimeoutMs || option == SocketOption::kReceiveTimeoutMs;
}

// Serves both Send and SendTo. With a null pTo the kernel sends to the connected peer.
int Transmit(Socket sock, std::span<const uint8_t> data, const sockaddr* pTo, socklen_t nToLength) {
    SocketState* pState = SocketState::Of(sock);
    if (!pState) return kFailure;
    ssize_t nSent = 0;
    do {
        // Without MSG_NOSIGNAL a broken connection would raise SIGPIPE, which ends the process by
        // default. With it the call fails with EPIPE, which NoteFailure sorts out.
        nSent = sendto(Native(sock), data.data(), data.size(), MSG_NOSIGNAL, pTo, nToLength);
        // For a datagram, a refusal is about an earlier one.
    } while (nSent < 0 && (errno == EINTR || (errno == ECONNREFUSED && pState->IsDatagram())));
    // After a complete send FD_WRITE stays unarmed, so a program hears of room again only once a
    // send has fallen short.
    if (nSent == std::ssize(data)) return static_cast<int>(nSent);

    const int nErrno = errno;
    // If 3000 of 5000 bytes were taken, 3000 is returned and FD_WRITE is armed for the rest. The
    // count is tested first, since errno means nothing after a success.
    if (nSent >= 0 || nErrno == EAGAIN) pState->Arm(FD_WRITE);
    return nSent >= 0 ? static_cast<int>(nSent) : Fail(pState->NoteFailure(nErrno), kFailure);
}

// Hands over one datagram. Errors that ICMP messages left on the socket are skipped by trying
// again, as they concern datagrams sent earlier.
int ReceiveDatagram(SocketState& state, int fd, std::span<uint8_t> buffer, Endpoint* pRemote) {
    SocketAddress remote;
    ssize_t nLength = 0;
    do {
        nLength =
            recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, remote.Get(), &remote.nLength);
    } while (nLength < 0 && (errno == EINTR || IsNetworkError(errno)));
    const int nErrno = errno;
    // Armed after failures too, so that a datagram still in the queue, or the next to come, is
    // signalled.
    state.Arm(FD_READ);
    if (nLength < 0) return Fail(state.NoteFailure(nErrno), kFailure);
    // Even an empty datagram has a sender.
    if (remote.nLength == 0) return Fail(WSAESHUTDOWN, kFailure);
    if (pRemote) *pRemote = remote.ToEndpoint();
    // MSG_TRUNC makes the kernel give the datagram's full length. For 1500 bytes and a buffer of
    // 512, nLength is 1500: the first 512 bytes are in the buffer, the rest is lost, and the call
    // fails with WSAEMSGSIZE.
    return nLength > std::ssize(buffer) ? Fail(WSAEMSGSIZE, kFailure) : static_cast<int>(nLength);
}

int ReceiveStream(SocketState& state, int fd, std::span<uint8_t> buffer) {
    const ssize_t nReceived = TEMP_FAILURE_RETRY(recv(fd, buffer.data(), buffer.size(), 0));
    // Zero bytes mean the end of the stream only if some were asked for; an empty buffer gets zero
    // at any time. At the end FD_READ is not armed again, and NoteEnd tells an orderly close from
    // a broken connection.
    if (nReceived == 0 && !buffer.empty()) {
        const int nError = state.NoteEnd();
        return nError == 0 ? 0 : Fail(nError, kFailure);
    }
    const int nErrno = errno;
    state.Arm(FD_READ);
    return nReceived < 0 ? Fail(state.NoteFailure(nErrno), kFailure) : static_cast<int>(nReceived);
}

}  // namespace

// For a stream, SO_REUSEADDR lets a server take its port again while old connections linger in
// TIME_WAIT.
bool Bind(Socket sock, Endpoint local) {
    const SocketState* pState = SocketState::Of(sock);
    if (!pState) return false;
    // For datagrams it would let two sockets share the port.
    if (!pState->IsDatagram() && !WriteOption(sock, {SOL_SOCKET, SO_REUSEADDR}, 1)) return false;
    SocketAddress address(local);
    return Succeeded(bind(Native(sock), address.Get(), address.nLength));
}

bool Listen(Socket sock) {
    SocketState* pState = SocketState::Of(sock);
    // The kernel lowers the backlog to its own limit.
    if (!pState || !Succeeded(listen(Native(sock), INT_MAX))) return false;
    // Arms the whole mask, so that an event selection made before Listen starts to report
    // FD_ACCEPT.
    pState->Enter(Phase::kListening);
    return true;
}

Socket Accept(Socket listener, Endpoint* pRemote) {
    SocketState* pState = SocketState::Of(listener);
    if (!pState) return kInvalidSocket;
    SocketAddress remote;
    int fd = 0;
    do {
        // Both flags are set in the same call, so a child started by another thread meanwhile
        // cannot inherit the descriptor.
        fd = accept4(Native(listener), remote.Get(), &remote.nLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // A connection that failed while it waited says nothing about the listener.
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED || IsNetworkError(errno)));
    const int nErrno = errno;

    // After any other failure the listener is still readable, and its thread would spin.
    if (fd >= 0 || nErrno == EAGAIN) pState->Arm(FD_ACCEPT);
    if (fd < 0) return Fail(pState->NoteFailure(nErrno), kInvalidSocket);
    if (pRemote) *pRemote = remote.ToEndpoint();
    // The last argument must agree with SOCK_NONBLOCK above, because SocketState trusts its own
    // record of the mode. Adopt closes the descriptor if it cannot keep a state for it.
    return SocketState::Adopt(fd, Phase::kConnected, true);
}

bool Connect(Socket sock, Endpoint remote) {
    SocketState* pState = SocketState::Of(sock);
    if (!pState) return false;
    SocketAddress address(remote);
    if (TEMP_FAILURE_RETRY(connect(Native(sock), address.Get(), address.nLength)) == 0) {
        // A non-blocking socket goes through kConnecting even when the connection is there at
        // once, since FD_CONNECT is recorded only on the way out of that phase. Datagram sockets
        // keep their phase.
        pState->Enter(pState->IsNonBlocking() ? Phase::kConnecting : Phase::kConnected);
        return true;
    }
    if (errno != EINPROGRESS) return Fail(ToSocketError(errno), false);
    pState->Enter(Phase::kConnecting);
    // A non-blocking socket gets WSAEWOULDBLOCK. A blocking one comes here when its send time-out
    // ran out during the attempt, and gets WSAETIMEDOUT.
    return Fail(pState->NoteFailure(EAGAIN), false);
}

void Shutdown(Socket sock) {
    if (SocketState* pState = SocketState::Of(sock)) pState->Shutdown();
}

int Send(Socket sock, std::span<const uint8_t> data) {
    return Transmit(sock, data, nullptr, 0);
}

int SendTo(Socket sock, std::span<const uint8_t> data, Endpoint remote) {
    SocketAddress address(remote);
    return Transmit(sock, data, address.Get(), address.nLength);
}

int Recv(Socket sock, std::span<uint8_t> buffer) {
    return RecvFrom(sock, buffer, nullptr);
}

// For a stream pRemote is left untouched.
int RecvFrom(Socket sock, std::span<uint8_t> buffer, Endpoint* pRemote) {
    SocketState* pState = SocketState::Of(sock);
    if (!pState) return kFailure;
    return pState->IsDatagram() ? ReceiveDatagram(*pState, Native(sock), buffer, pRemote)
                                : ReceiveStream(*pState, Native(sock), buffer);
}

bool SetSocketOption(Socket sock, SocketOption option, uint32_t dwValue) {
    if (!IsTimeout(option)) return WriteOption(sock, NameOf(option), dwValue);
    const std::chrono::microseconds time = std::chrono::milliseconds(dwValue);
    constexpr std::chrono::seconds kSecond(1);
    // The kernel takes whole seconds and the remaining microseconds: 2500 ms become 2 s and 500000
    // us.
    return WriteOption(sock, NameOf(option), timeval{time / kSecond, (time % kSecond).count()});
}

std::optional<uint32_t> GetSocketOption(Socket sock, SocketOption option) {
    if (IsTimeout(option)) {
        const auto limit = ReadOption<timeval>(sock, NameOf(option));
        if (!limit) return std::nullopt;
        const auto time =
            std::chrono::seconds(limit->tv_sec) + std::chrono::microseconds(limit->tv_usec);
        // The kernel rounds up to its tick.
        return std::min<int64_t>(time / std::chrono::milliseconds(1), UINT32_MAX);
    }
    auto value = ReadOption<uint32_t>(sock, NameOf(option));
    // After 65536 was set the kernel reports 131072, and the caller gets 65536 back.
    if (value && IsBufferSize(option)) *value /= kBufferFactor;
    return value;
}

bool PrepareSocketWaits() {
    return Waiter::Current().OpenPoller();
}

bool EventSelect(Socket sock, HANDLE hEvent, long nMask) {
    SocketState* pState = SocketState::Of(sock);
    return pState && pState->Select(hEvent, nMask);
}

std::optional<NetworkEvents> EnumNetworkEvents(Socket sock, HANDLE hEvent) {
    SocketState* pState = SocketState::Of(sock);
    if (!pState) return std::nullopt;
    return pState->TakeEvents(hEvent);
}

}  // namespace platform
