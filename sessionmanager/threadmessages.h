// The thread messages of the session manager. An id means something only to the threads named.
#pragma once

#include "platform/kernel.h"

// To the selector, and to the resolver's callback. The second parameter is the address.
inline constexpr UINT kMsgPingResult = WM_USER + 100;

// To working threads, connectors and reconnectors. The second parameter is the socket.
inline constexpr UINT kMsgTcpEvents = WM_USER + 101;
inline constexpr UINT kMsgUdpEvents = WM_USER + 102;

// To the selector.
inline constexpr UINT kMsgPingSocketEvents = WM_USER + 101;
inline constexpr UINT kMsgWakeSelector = WM_USER + 102;

// To a connector, a reconnector or the selector: a datagram from a shared socket.
inline constexpr UINT kMsgForwardedEvent = WM_USER + 103;

// To the TCP working thread: bytes wait in the session that the second parameter names.
inline constexpr UINT kMsgResumeSession = WM_USER + 104;

// To the manager's thread. The parameters are the timer's id and the session's.
inline constexpr UINT kMsgSessionTimer = WM_USER + 110;
