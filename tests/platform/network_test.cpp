#include "platform/network.h"

#include <gmock/gmock.h>

#include <array>
#include <bit>

#include "platform/socket.h"

namespace platform {
namespace {

constexpr auto kLoopback = std::bit_cast<uint32_t>(std::array<uint8_t, 4>{127, 0, 0, 1});

TEST(Network, NamesThisHostAndResolvesNames) {
    EXPECT_THAT(HostName(), ::testing::Optional(::testing::Ne("")));
    EXPECT_EQ(ResolveHost("localhost"), kLoopback);
    EXPECT_EQ(ResolveHost(""), std::nullopt);
    EXPECT_EQ(ResolveHost(nullptr), std::nullopt);
}

TEST(Network, InterfacesAddressesAndAdaptersAgree) {
    const auto interfaces = ListInterfaces();
    const auto addresses = ListLocalAddresses();
    ASSERT_TRUE(interfaces);
    ASSERT_TRUE(addresses);

    bool bSawLoopback = false;
    for (const NetInterface& entry : *interfaces) {
        if (entry.dwAddress == kLoopback) {
            bSawLoopback = true;
            EXPECT_TRUE(entry.bUp && entry.bLoopback);
        } else if (entry.bUp && !entry.bLoopback) {
            EXPECT_THAT(*addresses, ::testing::Contains(entry.dwAddress));
            EXPECT_NE(AdapterTypeOf(entry.dwAddress), AdapterType::kNotFound);
        }
    }
    EXPECT_TRUE(bSawLoopback);
    EXPECT_EQ(AdapterTypeOf(0), AdapterType::kNotFound);
}

TEST(Socket, IsClosedByItsLastOwner) {
    for (const SocketType type : {SocketType::kTcp, SocketType::kUdp}) {
        const Socket sock = OpenSocket(type);
        UniqueSocket heir;
        {
            UniqueSocket owner(sock);
            ASSERT_TRUE(owner);
            heir = std::move(owner);
        }
        EXPECT_TRUE(SetNonBlocking(sock, true));
        heir.Reset();
        EXPECT_FALSE(SetNonBlocking(sock, true));
    }
}

}  // namespace
}  // namespace platform
