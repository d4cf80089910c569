#include "baselib/netutil.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing.h"

namespace VIDIZAVO {
namespace {

TEST(NetUtil, PrintsAndParsesDottedText) {
    uint32_t dwIP = 0;
    std::memcpy(&dwIP, "\xC0\xA8\x01\x02", sizeof(dwIP));
    EXPECT_EQ(IPToString(dwIP), "192.168.1.2");
    EXPECT_EQ(ParseIP("192.168.1.2"), dwIP);
    EXPECT_EQ(ParseIP("0.0.0.0"), kAnyIP);
    EXPECT_EQ(ParseIP("255.255.255.255"), kBroadcastIP);

    char szText[kIPTextSize];
    EXPECT_EQ(IPToString(kBroadcastIP, szText), 15);
    EXPECT_STREQ(szText, "255.255.255.255");
    wchar_t szWide[kIPTextSize];
    EXPECT_EQ(IPToStringW(kAnyIP, szWide), 7);
    EXPECT_STREQ(szWide, L"0.0.0.0");

    for (const char* pszBad :
         {"", "1.2.3", "1.2.3.", "1.2.3.4.", "1.2.3.4.5", "1..3.4", "1.2.3.256", "1.2.3.010",
          "1.2.3.-4", "0x1.2.3.4", " 1.2.3.4", "1.2.3.4 "}) {
        EXPECT_EQ(ParseIP(pszBad), std::nullopt) << pszBad;
    }
}

TEST(NetUtil, KnowsTheEdgesOfThePrivateRanges) {
    for (const char* pszIP : {"0.255.255.255", "10.0.0.0", "10.255.255.255", "172.16.0.0",
                              "172.31.255.255", "192.168.255.255", "169.254.255.255"}) {
        EXPECT_TRUE(IsPrivateIP(ParseIP(pszIP).value())) << pszIP;
    }
    for (const char* pszIP : {"1.0.0.0", "11.0.0.0", "172.15.255.255", "172.32.0.0", "192.169.0.0",
                              "169.255.0.0", "127.0.0.1", "1.0.168.192"}) {
        EXPECT_FALSE(IsPrivateIP(ParseIP(pszIP).value())) << pszIP;
    }
}

TEST(NetUtil, ResolvesAHostToText) {
    char szText[kIPTextSize];
    ASSERT_TRUE(ResolveHostToText("255.255.255.255", szText, kIPTextSize));
    EXPECT_STREQ(szText, "255.255.255.255");
    ASSERT_TRUE(ResolveHostToText("localhost", szText, kIPTextSize));
    EXPECT_STREQ(szText, "127.0.0.1");
    EXPECT_FALSE(ResolveHostToText("localhost", szText, 9));
    EXPECT_FALSE(ResolveHostToText("nowhere.invalid", szText, kIPTextSize));
}

TEST(NetUtil, SwitchesBlockingAndReadsPorts) {
    using namespace platform::testing;
    const platform::UniqueSocket sock(platform::OpenSocket(platform::SocketType::kUdp));
    EXPECT_FALSE(IsNonBlocking(sock.Get()));
    EXPECT_TRUE(SetSockNonBlock(sock.Get(), TRUE));
    EXPECT_TRUE(IsNonBlocking(sock.Get()));
    EXPECT_TRUE(SetSockNonBlock(sock.Get(), FALSE));
    EXPECT_FALSE(IsNonBlocking(sock.Get()));
    EXPECT_FALSE(SetSockNonBlock(platform::kInvalidSocket, TRUE));

    EXPECT_EQ(GetSockAddrPort(MakeSocketAddress(AddressFamily::kIPv4, 8080).data()), 8080);
    EXPECT_EQ(GetSockAddrPort(MakeSocketAddress(AddressFamily::kIPv6, 443).data()), 443);
    EXPECT_EQ(GetSockAddrPort(MakeSocketAddress(AddressFamily::kOther, 443).data()), 0);
}

TEST(NetUtil, InetAddrReadsEveryClassicForm) {
    for (const char* pszText : {"10.0.1.8", "012.0.0X1.010", "10.0.264", "10.264", "167772424",
                                "0xa000108", "10.0.1.8 comment"}) {
        EXPECT_EQ(InetAddr(pszText), MakeIP(10, 0, 1, 8)) << pszText;
    }
    for (const char* pszText :
         {"", " 1.2.3.4", "1.2.3.", "1..3", "1.2.3.4.5", "256.1", "1.2.3.256", "1.2.65536",
          "4294967296", "08", "0xg", "-1", "+1", "1.2.3.4:80", "a.b"}) {
        EXPECT_EQ(InetAddr(pszText), kNoIP) << pszText;
    }
    for (const char* pszText : {"1.2.3.4", "255.255.255.255", "a.b", "7"}) {
        EXPECT_TRUE(IsAcceptableAddress(pszText)) << pszText;
    }
    for (const char* pszText : {"", "localhost", "4294967295"}) {
        EXPECT_FALSE(IsAcceptableAddress(pszText)) << pszText;
    }
}

}  // namespace
}  // namespace VIDIZAVO
