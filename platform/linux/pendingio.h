// Internal to the Linux layer.
#pragma once

#include "platform/socket.h"

namespace platform {

// Takes a socket that is about to be closed from its completion port, if it has one, and completes
// what is pending on it.
void AbortPendingIo(Socket sock);

}  // namespace platform
