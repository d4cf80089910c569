// The pinger's packets. Their fields are little-endian: a host only echoes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace WNET_NETWORK {

inline constexpr size_t kEchoRequestSize = 44;
using EchoRequest = std::array<uint8_t, kEchoRequestSize>;

// RFC 1071, over little-endian words.
uint16_t InternetChecksum(std::span<const uint8_t> data);

EchoRequest MakeEchoRequest(uint16_t wIdentifier, uint16_t wSequence, uint32_t dwTimeStamp);

// The time stamp of an echo reply with that identifier; nothing for any other packet. The packet
// begins with its IPv4 header.
std::optional<uint32_t> ParseEchoReply(std::span<const uint8_t> packet, uint16_t wIdentifier);

}  // namespace WNET_NETWORK
