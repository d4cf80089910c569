#include "platform/network.h"

#include "platform/bsdsockets.h"

namespace platform {

std::optional<std::vector<uint32_t>> AddressesOfInterfacesUp() {
    const auto interfaces = ListInterfaces();
    if (!interfaces) return std::nullopt;
    std::vector<uint32_t> addresses;
    for (const NetInterface& entry : *interfaces) {
        if (entry.bUp) addresses.push_back(entry.dwAddress);
    }
    return addresses;
}

std::optional<std::string> HostName() {
    // One more than the call may fill, since it need not end a name that it cuts.
    char szName[MAX_PATH + 1] = {};
    const SocketLibraryUse use;
    if (!use.IsStarted() || gethostname(szName, MAX_PATH) != 0) return std::nullopt;
    return szName;
}

std::optional<uint32_t> ResolveHost(const char* pszName) {
    // Windows would answer an empty name with this host's addresses.
    if (!pszName || !*pszName) return std::nullopt;
    const SocketLibraryUse use;
    if (!use.IsStarted()) return std::nullopt;

    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pFirst = nullptr;
    if (getaddrinfo(pszName, nullptr, &hints, &pFirst) != 0) return std::nullopt;
    const uint32_t dwAddress = IPv4Of(pFirst->ai_addr);
    freeaddrinfo(pFirst);
    return dwAddress;
}

}  // namespace platform
