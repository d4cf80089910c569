#include "sessionmanager/connect/addrlink.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "baselib/ascii.h"
#include "baselib/netutil.h"
#include "baselib/parsenumber.h"
#include "baselib/textutil.h"

namespace {

constexpr std::array<std::pair<std::string_view, uint16_t>, 4> kProtocols = {{
    {"UDP", ADDR_TYPE_UDP},
    {"TCP", ADDR_TYPE_TCP},
    {"HTTP", ADDR_TYPE_HTTP},
    {"KCP", ADDR_TYPE_KCP},
}};

struct Entry {
    uint16_t wAddrType;
    std::string_view host;
    uint16_t wPort;
};

// 0 for an unknown protocol.
uint16_t ReadAddrType(std::string_view text) {
    for (const auto& [name, wAddrType] : kProtocols) {
        if (VIDIZAVO::EqualsIgnoringCase(text, name)) return wAddrType;
    }
    return 0;
}

// The number that atoi reads, modulo 65536 however long it is.
uint16_t ReadPort(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(VIDIZAVO::kWhiteSpace), text.size()));
    const bool bNegative = text.starts_with('-');
    if (bNegative || text.starts_with('+')) text.remove_prefix(1);
    uint16_t wPort = 0;
    for (const char ch : text.substr(0, text.find_first_not_of("0123456789"))) {
        wPort = static_cast<uint16_t>(wPort * VIDIZAVO::kDecimal + (ch - '0'));
    }
    return bNegative ? static_cast<uint16_t>(-wPort) : wPort;
}

std::optional<Entry> ReadEntry(std::string_view text, uint32_t dwAddrTypeMask) {
    const size_t nFirst = text.find(':');
    const size_t nLast = text.rfind(':');
    if (nFirst == nLast) return std::nullopt;
    const Entry entry{.wAddrType = ReadAddrType(text.substr(0, nFirst)),
                      .host = text.substr(nFirst + 1, nLast - nFirst - 1),
                      .wPort = ReadPort(text.substr(nLast + 1))};
    if ((entry.wAddrType & dwAddrTypeMask) == 0 || entry.host.empty() || entry.wPort == 0) {
        return std::nullopt;
    }
    return entry;
}

void AddAddress(ServerItems& addresses, const ServerAddr& addr) {
    if (std::ranges::find(addresses, addr, &ServerItem::addr) == addresses.end()) {
        addresses.push_back({.addr = addr});
    }
}

void AddName(std::vector<DnsDomainItem>& names, const Entry& entry) {
    DnsDomainItem item{.wPort = entry.wPort, .wAddrType = entry.wAddrType};
    // A name that was cut to fit would be another host's.
    if (VIDIZAVO::CopyText(entry.host, item.szName, sizeof(item.szName))) names.push_back(item);
}

}  // namespace

AddrLink ReadAddrLink(std::string_view text, uint32_t dwAddrTypeMask, bool bProxied) {
    AddrLink link;
    for (const std::string_view piece : VIDIZAVO::SplitText(text, ';')) {
        const auto entry = ReadEntry(piece, dwAddrTypeMask);
        if (!entry) continue;
        if (const uint32_t dwIP = VIDIZAVO::InetAddr(entry->host); dwIP != VIDIZAVO::kNoIP) {
            AddAddress(link.addresses, {dwIP, entry->wPort, entry->wAddrType});
        } else if (!bProxied || link.addresses.empty()) {
            AddName(link.names, *entry);
        }
    }
    return link;
}

uint32_t AddrTypeMaskOf(uint32_t dwSessionType) {
    switch (dwSessionType) {
        case SESSION_TYPE_RELIABLE:
            return ADDR_TYPE_TCP;
        case SESSION_TYPE_UNSEQUENCED:
            return ADDR_TYPE_TCP | ADDR_TYPE_UDP | ADDR_TYPE_KCP;
        case SESSION_TYPE_UNSEQUENCED_KCP:
            return ADDR_TYPE_TCP | ADDR_TYPE_KCP;
        default:
            return 0;
    }
}
