// Internal to the Linux layer.
#pragma once

namespace platform {

// The Winsock number for an errno; 0 for 0.
int ToSocketError(int nErrno);

// Whether the errno is one that an ICMP message from the network turns into.
bool IsNetworkError(int nErrno);

}  // namespace platform
