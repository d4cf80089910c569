#include "sessionmanager/connect/addrlink.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/netutil.h"

namespace {

constexpr uint32_t kEveryType = ADDR_TYPE_TCP | ADDR_TYPE_UDP | ADDR_TYPE_HTTP | ADDR_TYPE_KCP;

// "type/host/port " for each address, then for each name.
std::string Describe(const AddrLink& link) {
    std::string text;
    const auto add = [&](uint16_t wAddrType, const std::string& host, uint16_t wPort) {
        text += std::to_string(wAddrType) + "/" + host + "/" + std::to_string(wPort) + " ";
    };
    for (const ServerItem& item : link.addresses) {
        add(item.addr.wAddrType, VIDIZAVO::IPToString(item.addr.dwIP), item.addr.wPort);
    }
    for (const DnsDomainItem& name : link.names) {
        add(name.wAddrType, std::string("?") + name.szName, name.wPort);
    }
    return text;
}

TEST(AddrLinkTest, KeepsTheUsableEntries) {
    const std::string longest(kMaxHostNameLength, 'n');
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {";;tCp:10.0.0.1:80;;Http:10.0.0.2:81", "1/10.0.0.1/80 4/10.0.0.2/81 "},
        {"TCP;TCP:10.0.0.1;TCP:10.0.0.1:;TCP:10.0.0.1:0;TCP:10.0.0.1:abc;TCP::80", ""},
        {"SCTP:10.0.0.1:80; TCP:10.0.0.1:80;TCPX:10.0.0.1:80;:10.0.0.1:80", ""},
        {"TCP:10.0.0.1:65617;TCP:10.0.0.1:65536", "1/10.0.0.1/81 "},
        {"TCP:10.0.0.1:18446744073709551698", "1/10.0.0.1/82 "},
        {"TCP:10.0.0.1: +80x;TCP:10.0.0.1:-1", "1/10.0.0.1/80 1/10.0.0.1/65535 "},
        {"UDP:10.0.0.1:80;udp:10.1:80;KCP:10.0.0.1:80", "2/10.0.0.1/80 8/10.0.0.1/80 "},
        {"TCP:Host.example:80;UDP:10.0.0.1:81", "2/10.0.0.1/81 1/?Host.example/80 "},
        {"TCP:255.255.255.255:80;TCP:a:b:81", "1/?255.255.255.255/80 1/?a:b/81 "},
        {"TCP:" + longest + "n:80;TCP:" + longest + ":81", "1/?" + longest + "/81 "},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Describe(ReadAddrLink(text, kEveryType, false)), expected) << text;
    }
}

TEST(AddrLinkTest, TheSessionTypeAndAProxyNarrowIt) {
    const auto readFor = [](uint32_t dwSessionType) {
        return Describe(
            ReadAddrLink("TCP:a:1;UDP:a:2;HTTP:a:3;KCP:a:4", AddrTypeMaskOf(dwSessionType), false));
    };
    EXPECT_EQ(readFor(SESSION_TYPE_RELIABLE), "1/?a/1 ");
    EXPECT_EQ(readFor(SESSION_TYPE_UNSEQUENCED), "1/?a/1 2/?a/2 8/?a/4 ");
    EXPECT_EQ(readFor(SESSION_TYPE_UNSEQUENCED_KCP), "1/?a/1 8/?a/4 ");
    EXPECT_EQ(readFor(3), "");

    const char* pszLink = "TCP:early:1;TCP:10.0.0.1:2;TCP:late:3";
    EXPECT_EQ(Describe(ReadAddrLink(pszLink, kEveryType, true)), "1/10.0.0.1/2 1/?early/1 ");
    EXPECT_EQ(ReadAddrLink(pszLink, kEveryType, false).names.size(), 2U);
}

}  // namespace
