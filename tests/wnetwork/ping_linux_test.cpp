#include "platform/linux/testclock.h"
#include "platform/testing.h"
#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"
#include "wnetwork/ping/ping.h"

namespace {

using namespace test;
using PingOnLinux = NetworkTest;

TEST_F(PingOnLinux, AsksAgainOnceTheResultIsOld) {
    constexpr char kAnswered[] = "ProcessPacket WNET_EVENT_PING_RESULT";
    ASSERT_EQ(m_pNet->Ping(kLoopbackIP, m_notified.Info()), WNET_OK);
    ASSERT_TRUE(m_capture.WaitFor(kAnswered));
    // Replies are read in order, so after this one none of the first ping's is still to come.
    ASSERT_EQ(m_pNet->Ping(VIDIZAVO::MakeIP(127, 0, 0, 2), m_notified.Info()), WNET_OK);
    ASSERT_TRUE(m_capture.WaitFor(kAnswered, 2));

    platform::AdvanceClock(15000);
    ASSERT_EQ(m_pNet->Ping(kLoopbackIP, m_notified.Info()), WNET_OK);
    EXPECT_TRUE(m_capture.WaitFor(kAnswered, 3));
    EXPECT_EQ(m_notified.Count(WNET_EVENT_PING_RESULT, kLoopbackIP), 2u);
}

TEST_F(PingOnLinux, OutlivesAShortageOfDescriptorsAtItsStart) {
    ASSERT_TRUE(WaitForThePinger());
    WNET_NETWORK::CPing ping;
    {
        const platform::testing::DescriptorShortage onlyTheSocket(1);
        ASSERT_TRUE(ping.Start());
        ASSERT_TRUE(m_capture.WaitFor("Ping thread cannot wait"));
    }
    ASSERT_EQ(ping.Ping(kLoopbackIP, m_notified.Info()), WNET_OK);
    EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_PING_RESULT, kLoopbackIP, 2));
}

TEST_F(PingOnLinux, IsAllThatIsMissingWithoutTheRightToRawSockets) {
    const platform::testing::RawSocketBan ban;
    ASSERT_TRUE(Restart(1, 1));
    EXPECT_TRUE(m_capture.WaitFor("create ping socket failed, error = 10013."));
    EXPECT_TRUE(m_capture.WaitFor("start ping manager failed,error = 10013."));
    EXPECT_TRUE(m_capture.WaitFor("Start ping manager failed."));

    EXPECT_EQ(m_pNet->Ping(kLoopbackIP, m_notified.Info()), WNET_ERR_NOT_INIT);
    EXPECT_EQ(m_pNet->CancelPing(kLoopbackIP, m_notified.Info()), WNET_ERR_NOT_INIT);
    EXPECT_EQ(m_pNet->GetPingResult(kLoopbackIP, nullptr, nullptr, nullptr), WNET_ERR_NOT_INIT);
    EXPECT_NE(m_pNet->CreateUdpSock(kLoopbackIP, 7000, FALSE, m_notified.Info(), 0), 0u);
}

}  // namespace
