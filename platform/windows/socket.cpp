#include "platform/socket.h"

#include "platform/bsdsockets.h"
#include "platform/network.h"

#include <mswsock.h>

namespace platform {
namespace {

static_assert(static_cast<SOCKET>(kInvalidSocket) == INVALID_SOCKET);

// Otherwise "port unreachable" and "time exceeded" come back as errors of FD_READ.
void IgnoreIcmpErrors(SOCKET sock) {
    constexpr DWORD kUdpNetReset = _WSAIOW(IOC_VENDOR, 15);  // MinGW lacks SIO_UDP_NETRESET.
    for (const DWORD dwCode : {DWORD{SIO_UDP_CONNRESET}, kUdpNetReset}) {
        BOOL bReport = FALSE;
        DWORD dwReturned = 0;
        WSAIoctl(sock, dwCode, &bReport, sizeof(bReport), nullptr, 0, &dwReturned, nullptr,
                 nullptr);
    }
}

}  // namespace

bool Succeeded(int nResult) {
    return nResult != SOCKET_ERROR;
}

Socket OpenSocket(SocketType type) {
    // The socket's own start, which CloseSocket gives back: whoever else starts and stops the
    // library, it cannot end under an open socket, nor stay started after the last one.
    if (!StartSocketLibrary()) return kInvalidSocket;
    const SocketKind kind = KindOf(type);
    const SOCKET sock = socket(AF_INET, kind.nType, kind.nProtocol);
    if (sock == INVALID_SOCKET) {
        const DWORD dwError = GetLastError();
        StopSocketLibrary();
        SetLastError(dwError);
        return kInvalidSocket;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
    if (type != SocketType::kTcp) IgnoreIcmpErrors(sock);
    return static_cast<Socket>(sock);
}

void CloseSocket(Socket sock) {
    if (sock == kInvalidSocket) return;
    const DWORD dwError = GetLastError();
    // Only a socket that was open gives its start back: a second close must not take another's.
    if (closesocket(sock) == 0) StopSocketLibrary();
    SetLastError(dwError);
}

bool SetNonBlocking(Socket sock, bool bNonBlocking) {
    u_long dwMode = bNonBlocking;
    return Succeeded(ioctlsocket(sock, FIONBIO, &dwMode));
}

}  // namespace platform
