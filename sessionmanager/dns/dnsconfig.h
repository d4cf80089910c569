// The system's name servers and its hosts file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "baselib/netutil.h"

struct DnsNameServers {
    uint32_t dwMainIP = VIDIZAVO::kNoIP;
    uint32_t dwSecondaryIP = VIDIZAVO::kNoIP;  // kNoIP when there is none

    bool operator==(const DnsNameServers&) const = default;
};

// Nothing when the system has no IPv4 name server.
std::optional<DnsNameServers> DnsGetNameServers();

// Reads "address" or "address:port" tokens between white space and commas, up to the first that is
// neither, and gives the last address. The ports are only checked.
std::optional<uint32_t> DnsParseServerList(std::string_view text);

// The first two of the system's entries that name an IPv4 host.
std::optional<DnsNameServers> DnsParseSystemNameServers(std::span<const std::string> entries);

// The first two addresses of a list with spaces or commas.
std::optional<DnsNameServers> DnsParseRegistryNameServers(std::string_view text);

// Letter case counts. An address that could not be read is kNoIP.
using HostsMap = std::map<std::string, uint32_t, std::less<>>;

// Lines with a "#" or a ":" anywhere are left out. A name keeps its first address.
HostsMap ParseHostsFile(std::string_view text);

// Empty when there is no file.
HostsMap LoadHostsFile();
