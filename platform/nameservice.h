// How the system is set up to turn names into addresses. Any thread may call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"

namespace platform {

// The name servers in use, in the system's order and as it writes them, IPv6 ones included. From IP
// Helper, or from /etc/resolv.conf. Empty when the system cannot be asked.
PLATFORM_API std::vector<std::string> ListNameServers();

// The same for the text of a resolv.conf.
PLATFORM_API std::vector<std::string> ParseResolvConf(std::string_view text);

// The first list of name servers in the registry's TCP/IP settings: the global one before those of
// the interfaces, and in each case a fixed one before one from DHCP. Empty on Linux.
PLATFORM_API std::string RegistryNameServers();

// Empty when the system names none.
PLATFORM_API std::string HostsFilePath();

// ResolveHost, but it gives nothing as soon as one of the manual-reset events is set. The system's
// resolver cannot be interrupted, so it runs on a thread of its own, which is then left to end by
// itself and keeps this module loaded until it does.
PLATFORM_API std::optional<uint32_t> ResolveHostUnless(std::string_view name,
                                                       std::span<const HANDLE> cancelEvents);

}  // namespace platform
