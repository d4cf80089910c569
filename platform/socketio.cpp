#include "platform/socketio.h"

#include "platform/bsdsockets.h"

namespace platform {
namespace {

bool ChangeMembership(Socket sock, int nChange, uint32_t dwGroupIP, uint32_t dwInterfaceIP) {
    ip_mreq request = {};
    request.imr_multiaddr.s_addr = dwGroupIP;
    request.imr_interface.s_addr = dwInterfaceIP;
    return WriteOption(sock, {IPPROTO_IP, nChange}, request);
}

}  // namespace

OptionName NameOf(SocketOption option) {
    switch (option) {
        case SocketOption::kNoDelay:
            return {IPPROTO_TCP, TCP_NODELAY};
        case SocketOption::kBroadcast:
            return {SOL_SOCKET, SO_BROADCAST};
        case SocketOption::kMulticastTtl:
            return {IPPROTO_IP, IP_MULTICAST_TTL};
        case SocketOption::kMulticastLoop:
            return {IPPROTO_IP, IP_MULTICAST_LOOP};
        case SocketOption::kSendBuffer:
            return {SOL_SOCKET, SO_SNDBUF};
        case SocketOption::kReceiveBuffer:
            return {SOL_SOCKET, SO_RCVBUF};
        case SocketOption::kSendTimeoutMs:
            return {SOL_SOCKET, SO_SNDTIMEO};
        case SocketOption::kReceiveTimeoutMs:
            return {SOL_SOCKET, SO_RCVTIMEO};
    }
    return {};
}

std::optional<Endpoint> LocalEndpoint(Socket sock) {
    SocketAddress local;
    if (!Succeeded(getsockname(Native(sock), local.Get(), &local.nLength))) return std::nullopt;
    return local.ToEndpoint();
}

bool JoinGroup(Socket sock, uint32_t dwGroupIP, uint32_t dwInterfaceIP) {
    return ChangeMembership(sock, IP_ADD_MEMBERSHIP, dwGroupIP, dwInterfaceIP);
}

bool LeaveGroup(Socket sock, uint32_t dwGroupIP, uint32_t dwInterfaceIP) {
    return ChangeMembership(sock, IP_DROP_MEMBERSHIP, dwGroupIP, dwInterfaceIP);
}

}  // namespace platform
