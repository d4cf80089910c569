#include "platform/socket.h"

#include "platform/network.h"

namespace platform {

static_assert(static_cast<SOCKET>(kInvalidSocket) == INVALID_SOCKET);

Socket OpenSocket(SocketType type) {
    if (!StartSocketLibrary()) return kInvalidSocket;
    const SOCKET sock = socket(AF_INET, type == SocketType::kTcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (sock == INVALID_SOCKET) return kInvalidSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
    return static_cast<Socket>(sock);
}

void CloseSocket(Socket sock) {
    if (sock != kInvalidSocket) closesocket(sock);
}

bool SetNonBlocking(Socket sock, bool bNonBlocking) {
    u_long dwMode = bNonBlocking;
    return ioctlsocket(sock, FIONBIO, &dwMode) == 0;
}

}  // namespace platform
