#include <cstdlib>
#include <string>

#include "platform/linux/testclock.h"
#include "platform/testing.h"
#include "tests/wnetwork/udpfixture.h"

namespace test {
namespace {

using VIDIZAVO::MakeIP;

// Has a link of its own, 10.9.0.1/24, on which no neighbour answers. There is no default route.
class UdpLinkTest : public UdpTest {
protected:
    static constexpr Endpoint kOnLink{MakeIP(10, 9, 0, 1), kPort};
    static constexpr Endpoint kAny{VIDIZAVO::kAnyIP, kPort};

    void SetUp() override {
        if (std::getenv("KESTRUM_NO_ISOLATION")) GTEST_SKIP() << "It would change this machine.";
        UdpTest::SetUp();
        Shell(
            "ip link add name udp0 type veth peer name udp1; ip link set udp0 up;"
            "ip link set udp1 up; ip address add 10.9.0.1/24 dev udp0");
    }

    void TearDown() override {
        UdpTest::TearDown();
        if (!IsSkipped()) Shell("ip link delete udp0");
    }

    static void Shell(const std::string& script) {
        ASSERT_EQ(std::system(("set -e; " + script).c_str()), 0) << script;
    }
};

TEST_F(UdpLinkTest, DropsWhatCanNeverBeSentAndReportsItOnceAMinute) {
    const Endpoint kUnsendable[] = {{MakeIP(10, 9, 0, 255), kPort},  // broadcast is off
                                    {MakeIP(192, 0, 2, 1), kPort}};  // no route
    for (const SendingMode& mode : kSendingModes) {
        SCOPED_TRACE(mode.pszName);
        const uint32_t dwSock = Open(mode, kAny);
        const std::string line = " times,sock = " + std::to_string(dwSock) + ",";
        for (int nMinute = 0; nMinute < 2; ++nMinute) {
            for (const Endpoint& destination : kUnsendable) {
                EXPECT_EQ(Send(dwSock, "lost", destination), WNET_OK);
            }
            EXPECT_EQ(Send(dwSock, "later", m_peer.Local()), WNET_OK);
            ASSERT_EQ(m_peer.Read(), "later");
            platform::AdvanceClock(60001);
        }
        EXPECT_TRUE(m_capture.WaitFor("failed 1" + line + "error = 10013,remoteip = 10.9.0.255"));
        EXPECT_TRUE(m_capture.WaitFor("failed 2" + line));
        EXPECT_EQ(m_capture.Count(line), 2U);
        m_pNet->CloseUdpSock(dwSock);
    }
}

// Datagrams that wait for a neighbour's hardware address fill the socket's buffer.
TEST_F(UdpLinkTest, KeepsWhatWouldBlockUntilTheSocketIsWritable) {
    constexpr Endpoint kNeighbour{MakeIP(10, 9, 0, 2), kPort};
    Shell("ip ntable change name arp_cache dev udp0 mcast_probes 1000");
    for (const SendingMode& mode : kSendingModes) {
        SCOPED_TRACE(mode.pszName);
        const uint32_t dwSock = Open(mode, kAny);
        SetOption(dwSock, WNET_OPT_SNDBUF, 4096);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(Send(dwSock, std::string(1000, 'x'), kNeighbour), WNET_OK);
        }
        ASSERT_EQ(Send(dwSock, "first", m_peer.Local()), WNET_OK);
        ASSERT_EQ(Send(dwSock, "second", m_peer.Local()), WNET_OK);
        SetOption(dwSock, WNET_OPT_SEND_QUEUE_MAX, 0);
        EXPECT_EQ(Send(dwSock, "refused", m_peer.Local()), WNET_ERR_BUFFER_FULL);

        Shell("ip neighbour replace 10.9.0.2 lladdr 02:00:00:00:00:02 dev udp0");
        ASSERT_EQ(m_peer.Read(), "first");
        ASSERT_EQ(m_peer.Read(), "second");
        m_pNet->CloseUdpSock(dwSock);
        Shell("ip neighbour delete 10.9.0.2 dev udp0");
    }
    EXPECT_EQ(m_capture.Count("Udp sock send failed"), 0U);
}

TEST_F(UdpLinkTest, ReceivesAGroupsDatagramsWhileItIsAMember) {
    constexpr Endpoint kGroup{MakeIP(239, 1, 2, 3), kPort};
    Shell("ip route add 224.0.0.0/4 dev udp0");
    const uint32_t dwMember = Open(kAny);
    const uint32_t dwSender = Open({kOnLink.dwIP, kPort + 1});
    const auto expectToHear = [&](bool bHeard) {
        EXPECT_EQ(Send(dwSender, "group", kGroup), WNET_OK);
        if (bHeard) {
            EXPECT_EQ(DataOf(NextUdp(dwMember)), "group");
        }
        EXPECT_EQ(Send(dwSender, "direct", kOnLink), WNET_OK);
        EXPECT_EQ(DataOf(NextUdp(dwMember)), "direct");
    };

    EXPECT_EQ(m_pNet->JoinUdpGroup(dwMember, kLoopbackIP), WNET_ERR_SOCKET);
    ASSERT_EQ(m_pNet->JoinUdpGroup(dwMember, kGroup.dwIP), WNET_OK);
    expectToHear(false);
    SetOption(dwSender, WNET_OPT_MULTICAST_LOOP, 1);
    expectToHear(true);
    EXPECT_EQ(m_pNet->LeaveUdpGroup(dwMember, kGroup.dwIP), WNET_OK);
    expectToHear(false);
    EXPECT_EQ(m_pNet->LeaveUdpGroup(dwMember, kGroup.dwIP), WNET_ERR_SOCKET);
}

TEST_F(UdpTest, ACreateWithoutDescriptorsFailsAndLeavesNothingBehind) {
    ASSERT_TRUE(Restart(1, 1));
    ASSERT_TRUE(WaitForThePinger());
    // A sanitizer needs descriptors of its own to check a class that it meets for the first time.
    EXPECT_EQ(Open(m_peer.Local()), 0U);
    ASSERT_TRUE(m_capture.WaitFor("Created udp sock failed"));
    {
        const platform::testing::DescriptorShortage shortage;
        EXPECT_EQ(Open(), 0U);
    }
    EXPECT_TRUE(m_capture.WaitFor("socket failed,error = 10024."));
    ASSERT_EQ(Open(), 1U);
    ASSERT_TRUE(m_peer.Send("x", kLocal));
    EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_UDP_DATA, 1));
}

}  // namespace
}  // namespace test
