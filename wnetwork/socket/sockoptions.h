// What the option calls of all kinds of socket share. Results are WNET_RESULT codes.
#pragma once

#include <cstdint>

#include "platform/socketio.h"

namespace WNET_NETWORK {

// For WNET_OPT_RECV_BUFFER. Each kind of socket logs it, so that the line names its file.
inline constexpr char kNoRecvBufferOptionText[] = "not support recv bufsize.";

// Whether the caller passed a whole word. The length, if there is one, becomes that of a word.
bool CheckWordOption(const uint32_t* pdwValue, uint32_t* pdwLength);

// Hands out a value that the library keeps.
uint32_t GetWordOption(uint32_t dwCurrent, uint32_t* pdwValue, uint32_t* pdwLength);

// Hands out one that the system keeps. Too little room for it counts as the system's error.
uint32_t GetSystemOption(platform::Socket sock, platform::SocketOption option, uint32_t* pdwValue,
                         uint32_t* pdwLength);

// WNET_OPT_SNDBUF and WNET_OPT_RCVBUF. Every other option is not supported.
uint32_t GetBufferOption(platform::Socket sock, uint32_t dwOption, uint32_t* pdwValue,
                         uint32_t* pdwLength);
uint32_t SetBufferOption(platform::Socket sock, uint32_t dwOption, const uint32_t* pdwValue,
                         uint32_t* pdwLength);

}  // namespace WNET_NETWORK
