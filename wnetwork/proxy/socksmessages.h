// The messages of SOCKS4 and of SOCKS5 (RFC 1928, RFC 1929). Any bytes are safe to pass as a reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/socketio.h"

namespace WNET_NETWORK {

inline constexpr size_t kSocks4ReplySize = 8;

std::vector<uint8_t> Socks4Request(platform::Endpoint destination);
bool IsSocks4Grant(std::span<const uint8_t> reply);

enum class Socks5Method : uint8_t { kNone = 0, kPassword = 2, kRefused = 0xFF };
enum class Socks5Command : uint8_t { kConnect = 1, kUdpAssociate = 3 };

// Of the replies to the greeting and to the login.
inline constexpr size_t kSocks5ShortReplySize = 2;

std::vector<uint8_t> Socks5Greeting();
Socks5Method Socks5MethodOf(std::span<const uint8_t> reply);

// Nothing when a text is too long for its length byte.
std::optional<std::vector<uint8_t>> Socks5Login(std::string_view user, std::string_view password);
bool IsSocks5Success(std::span<const uint8_t> reply);

std::vector<uint8_t> Socks5Request(Socks5Command command, platform::Endpoint address);

// How many more bytes belong to the reply to a request for certain; 0 once it is whole. Nothing
// for a refusal or an unknown kind of address.
std::optional<size_t> Socks5GrantBytesMissing(std::span<const uint8_t> received);

// Nothing unless the reply holds an IPv4 address and a port.
std::optional<platform::Endpoint> Socks5RelayOf(std::span<const uint8_t> reply);

}  // namespace WNET_NETWORK
