#include "platform/socket.h"

#include <sys/ioctl.h>

#include "platform/bsdsockets.h"

namespace platform {

Socket OpenSocket(SocketType type) {
    return socket(AF_INET, (type == SocketType::kTcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
}

void CloseSocket(Socket sock) {
    if (sock != kInvalidSocket) close(static_cast<int>(sock));
}

bool SetNonBlocking(Socket sock, bool bNonBlocking) {
    int nMode = bNonBlocking;
    return ioctl(static_cast<int>(sock), FIONBIO, &nMode) == 0;
}

}  // namespace platform
