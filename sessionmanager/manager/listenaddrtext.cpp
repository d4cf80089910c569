#include "sessionmanager/manager/listenaddrtext.h"

#include <algorithm>

#include "baselib/netutil.h"
#include "platform/format.h"

namespace {

// A protocol's name, and the kind of listen that serves it.
struct Protocol {
    const char* pszName;
    AddrType listenType;
};

constexpr Protocol kProtocols[] = {
    {"TCP", ADDR_TYPE_TCP}, {"UDP", ADDR_TYPE_UDP}, {"KCP", ADDR_TYPE_UDP}};

class LinkText {
public:
    explicit LinkText(size_t nRoom) : m_nRoom(nRoom) {}

    // One entry for each protocol that the listen types of the mask serve.
    void Add(uint32_t dwTypeMask, const std::string& addressWithPort) {
        for (const Protocol& protocol : kProtocols) {
            if (!(dwTypeMask & protocol.listenType)) continue;
            const std::string entry =
                platform::Format("%s:%s;", protocol.pszName, addressWithPort.c_str());
            m_bFull = m_bFull || m_text.size() + entry.size() >= m_nRoom;
            if (!m_bFull) m_text += entry;
        }
    }

    void Add(uint32_t dwTypeMask, const std::string& address, uint16_t wPort) {
        Add(dwTypeMask, platform::Format("%s:%d", address.c_str(), wPort));
    }

    const std::string& Text() const { return m_text; }

private:
    const size_t m_nRoom;
    std::string m_text;
    bool m_bFull = false;
};

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::ranges::find(list, text) != list.end();
}

bool HasPort(const std::string& address) {
    return address.find(':') != std::string::npos;
}

// The configured ones first.
std::vector<std::string> HostsWithoutPort(const PublishedAddresses& addresses) {
    std::vector<std::string> hosts;
    for (const std::string& address : addresses.configured) {
        if (!HasPort(address)) hosts.push_back(address);
    }
    for (const std::string& address : addresses.physical) {
        if (!Contains(hosts, address)) hosts.push_back(address);
    }
    return hosts;
}

}  // namespace

std::string BuildListenAddrText(std::span<const ServerAddr> listens,
                                const PublishedAddresses& addresses, bool bTcp, bool bUdp,
                                size_t nRoom) {
    const uint32_t dwWanted = (bTcp ? ADDR_TYPE_TCP : 0) | (bUdp ? ADDR_TYPE_UDP : 0);
    LinkText link(nRoom);

    for (const std::string& address : addresses.configured) {
        if (HasPort(address)) link.Add(dwWanted, address);
    }

    const std::vector<std::string> hosts = HostsWithoutPort(addresses);
    bool bAllHostsListed = false;
    uint16_t wLastPort = 0;
    for (const ServerAddr& listen : listens) {
        if (!(listen.wAddrType & dwWanted)) continue;
        if (listen.dwIP != VIDIZAVO::kAnyIP) {
            link.Add(listen.wAddrType, VIDIZAVO::IPToString(listen.dwIP), listen.wPort);
            wLastPort = listen.wPort;
            continue;
        }
        for (const std::string& host : hosts) {
            link.Add(listen.wAddrType, host, listen.wPort);
        }
        bAllHostsListed = true;
    }

    // An address that is not this machine's own is taken to be forwarded to it.
    for (const std::string& host : hosts) {
        if (!bAllHostsListed && !Contains(addresses.physical, host)) {
            link.Add(dwWanted, host, wLastPort);
        }
    }
    return link.Text();
}
