#include "sessionmanager/dns/dnsconfig.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "baselib/parsenumber.h"
#include "baselib/textutil.h"
#include "platform/nameservice.h"

using VIDIZAVO::InetAddr;
using VIDIZAVO::kNoIP;

namespace {

constexpr size_t kMaxAddressLengthBeforePort = 19;

// Removes the next field from the text; empty when there is none.
std::string_view TakeField(std::string_view& text) {
    constexpr std::string_view kSeparators = ", \t\n\v\f\r";
    text.remove_prefix(std::min(text.find_first_not_of(kSeparators), text.size()));
    const std::string_view field = text.substr(0, text.find_first_of(kSeparators));
    text.remove_prefix(field.size());
    return field;
}

std::optional<uint16_t> DnsParseInt(std::string_view text) {
    return VIDIZAVO::ParseNumber<uint16_t>(text);
}

std::optional<uint32_t> DnsParseAddress(std::string_view text) {
    const uint32_t dwIP = InetAddr(text);
    if (dwIP == kNoIP && text != "255.255.255.255") return std::nullopt;
    return dwIP;
}

std::optional<uint32_t> DnsParseServer(std::string_view token) {
    if (token.find_first_not_of("0123456789.:") != token.npos) return std::nullopt;
    const size_t nColon = token.find(':');
    if (nColon != token.npos &&
        (nColon > kMaxAddressLengthBeforePort || !DnsParseInt(token.substr(nColon + 1)))) {
        return std::nullopt;
    }
    return DnsParseAddress(token.substr(0, nColon));
}

std::optional<DnsNameServers> IfMainIsKnown(const DnsNameServers& servers) {
    return servers.dwMainIP != kNoIP ? std::optional(servers) : std::nullopt;
}

std::optional<DnsNameServers> DnsGetSystemNameServers() {
    return DnsParseSystemNameServers(platform::ListNameServers());
}

std::optional<DnsNameServers> DnsGetRegistryNameServers() {
    return DnsParseRegistryNameServers(platform::RegistryNameServers());
}

}  // namespace

std::optional<DnsNameServers> DnsGetNameServers() {
    const auto servers = DnsGetSystemNameServers();
    return servers ? servers : DnsGetRegistryNameServers();
}

std::optional<uint32_t> DnsParseServerList(std::string_view text) {
    std::optional<uint32_t> last;
    while (const auto address = DnsParseServer(TakeField(text))) {
        last = address;
    }
    return last;
}

std::optional<DnsNameServers> DnsParseSystemNameServers(std::span<const std::string> entries) {
    DnsNameServers servers;
    for (const std::string& entry : entries) {
        uint32_t& dwNextIP = servers.dwMainIP == kNoIP ? servers.dwMainIP : servers.dwSecondaryIP;
        if (dwNextIP == kNoIP) dwNextIP = DnsParseServerList(entry).value_or(kNoIP);
    }
    return IfMainIsKnown(servers);
}

std::optional<DnsNameServers> DnsParseRegistryNameServers(std::string_view text) {
    DnsNameServers servers;
    servers.dwMainIP = InetAddr(TakeField(text));
    servers.dwSecondaryIP = InetAddr(TakeField(text));
    return IfMainIsKnown(servers);
}

HostsMap ParseHostsFile(std::string_view text) {
    HostsMap hosts;
    for (std::string_view line : VIDIZAVO::SplitText(text, '\n')) {
        if (line.find_first_of("#:") != line.npos) continue;
        const uint32_t dwIP = InetAddr(TakeField(line));
        for (auto name = TakeField(line); !name.empty(); name = TakeField(line)) {
            hosts.emplace(name, dwIP);
        }
    }
    return hosts;
}

HostsMap LoadHostsFile() {
    std::ostringstream text;
    text << std::ifstream(platform::HostsFilePath(), std::ios::binary).rdbuf();
    return ParseHostsFile(text.view());
}
