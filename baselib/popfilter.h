#pragma once

#include <cstdint>

// For the library's own threads, as the reserved word of PopupTcpMsg: takes an event only from a
// socket that posts its notifications to the calling thread. Socket ids are reused, so a late
// notification may name a socket that has become somebody else's.
inline constexpr uint32_t kPopIfNotified = 0x4D494E45;
