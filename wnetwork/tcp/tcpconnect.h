#pragma once

#include <cstdint>

#include "platform/socketio.h"

namespace WNET_NETWORK {

struct TcpConnection {
    platform::UniqueSocket sock;  // none when the connect failed
    bool bUp = false;             // false while the connect is under way
};

// Opens an outgoing connection. Blocks for up to the time-out, so not at all with 0. Through the
// library's proxy it blocks for the whole exchange instead. The id is for the log.
TcpConnection ConnectTcp(uint32_t dwSock, platform::Endpoint remote, uint32_t dwTimeoutMs);

}  // namespace WNET_NETWORK
