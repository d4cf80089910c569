// The text in which a host names a server's addresses: "PROTO:host:port" entries between ";".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sessionmanager/connect/serveritem.h"

inline constexpr size_t kMaxHostNameLength = 255;

// A host name that is still to be resolved.
struct DnsDomainItem {
    char szName[kMaxHostNameLength + 1] = {};
    uint32_t dwIP = 0;
    uint16_t wPort = 0;
    uint16_t wAddrType = 0;
};

// Both in the order of the text.
struct AddrLink {
    ServerItems addresses;  // no two alike
    std::vector<DnsDomainItem> names;
};

// The usable entries whose address type is in the mask; the others are skipped. Behind a proxy
// names often do not resolve, so there one is kept only while no address has been found.
AddrLink ReadAddrLink(std::string_view text, uint32_t dwAddrTypeMask, bool bProxied);

// The address types that a session of that type can run over.
uint32_t AddrTypeMaskOf(uint32_t dwSessionType);
