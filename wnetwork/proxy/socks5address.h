// Where a SOCKS5 request, its reply and a relayed datagram all keep their address (RFC 1928).
#pragma once

#include <cstddef>
#include <cstdint>

namespace WNET_NETWORK {

enum class Socks5AddressType : uint8_t { kIPv4 = 1, kName = 3, kIPv6 = 4 };

inline constexpr size_t kSocks5AddressTypeOffset = 3;
// The port follows the address.
inline constexpr size_t kSocks5AddressOffset = 4;

}  // namespace WNET_NETWORK
