#include "platform/socket.h"

#include "platform/bsdsockets.h"
#include "platform/linux/pendingio.h"
#include "platform/linux/socketstate.h"

namespace platform {

Socket OpenSocket(SocketType type) {
    const SocketKind kind = KindOf(type);
    const int fd = socket(AF_INET, kind.nType | SOCK_CLOEXEC, kind.nProtocol);
    if (!Succeeded(fd)) return kInvalidSocket;
    // Otherwise it would also hear the groups that other sockets have joined.
    if (type == SocketType::kUdp) WriteOption(fd, {IPPROTO_IP, IP_MULTICAST_ALL}, 0);
    using Phase = SocketState::Phase;
    return SocketState::Adopt(fd, type == SocketType::kTcp ? Phase::kFresh : Phase::kDatagram,
                              false);
}

void CloseSocket(Socket sock) {
    const DWORD dwError = GetLastError();
    AbortPendingIo(sock);
    if (SocketState* pState = SocketState::Of(sock)) pState->Close();
    SetLastError(dwError);
}

bool SetNonBlocking(Socket sock, bool bNonBlocking) {
    SocketState* pState = SocketState::Of(sock);
    return pState && pState->SetNonBlocking(bNonBlocking);
}

}  // namespace platform
