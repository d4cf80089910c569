// Nothing outside loopback can be reached from a test, so the addresses in 10.0.0.0/8 are dead.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace test;
using VIDIZAVO::MakeIP;

constexpr uint32_t kTcpAndUdp = ADDR_TYPE_TCP | ADDR_TYPE_UDP;
constexpr const char* kIcmpRound = "udp-ping failed, start icmp- ping";

class SelectorTest : public testing::Test {
protected:
    // The ports of the link's addresses, best first.
    std::string Order(const std::string& link) {
        ServerAddr* pList = nullptr;
        const uint32_t dwCount = m_host->GetServerAddrList(link.c_str(), kTcpAndUdp, 0, 0, &pList);
        std::string ports;
        for (const ServerAddr& addr : std::span(pList, dwCount)) {
            ports += std::to_string(addr.wPort) + " ";
        }
        m_host->FreeServerAddrList(pList);
        return ports;
    }

    // Answers the next ping as if it had taken that much longer.
    static void AnswerPing(UdpPeer& server, uint32_t dwExtraMs) {
        Endpoint sender;
        const std::string ping = ReadPacket(server, wire::kSkipNothing, &sender);
        ASSERT_EQ(wire::TypeOf(ping), wire::kPing);
        const uint32_t dwTick = uint32_t{wire::U16At(ping, 9)} << 16 | wire::U16At(ping, 11);
        server.Send(
            wire::Packet(wire::kPingReply, 0, ping.substr(5, 4) + wire::U32(dwTick - dwExtraMs)),
            sender);
    }

    SessionHost m_host;
};

TEST_F(SelectorTest, OrdersByUdpPingsAndRemembersThem) {
    for (const BOOL bShared : {FALSE, TRUE}) {
        SCOPED_TRACE(bShared);
        const SessionManagerParam param{bShared, 7200, 7210};
        m_host->SetSessionManagerParam(SESSION_MANAGER_PARAM_SHARED_UDP, &param);
        m_host->ResetNetWorkProbe();
        const std::string link = "TCP:127.0.0.2:7002;TCP:127.0.0.3:7003";
        {
            UdpPeer slow(7002, MakeIP(127, 0, 0, 2));
            UdpPeer fast(7003, MakeIP(127, 0, 0, 3));
            auto order = std::async(std::launch::async, [&] { return Order(link); });
            // Times that no ping of ours carried are no answers.
            AnswerPing(fast, 60000);
            AnswerPing(fast, static_cast<uint32_t>(-60000));
            AnswerPing(fast, 0);
            AnswerPing(slow, 1000);
            EXPECT_EQ(order.get(), "7003 7002 ");
        }
        EXPECT_EQ(Order(link), "7003 7002 ");
        m_host->SetPreferAddr(MakeIP(127, 0, 0, 2));
        EXPECT_EQ(Order("UDP:127.0.0.3:1;" + link), "7002 1 7003 ");
        EXPECT_EQ(m_host.Log().Count("to udpPing list"), bShared ? 4U : 2U);
    }
    EXPECT_EQ(m_host.Log().Count(kIcmpRound), 0U);
}

TEST_F(SelectorTest, FallsBackToIcmpAndKeepsTheDeadLast) {
    EXPECT_EQ(Order("TCP:10.9.9.9:1;TCP:127.0.0.1:2"), "2 1 ");
    EXPECT_EQ(m_host.Log().Count(kIcmpRound), 1U);
}

TEST_F(SelectorTest, AConnectorComesBackToTheAddressesThatWereSilent) {
    // The first answers pings and refuses; the second is not heard from until it is asked.
    ASSERT_TRUE(m_host.Serve());
    PeerListener quiet(7002, MakeIP(127, 0, 0, 2));
    const uint16_t wID =
        m_host.Create("TCP:127.0.0.2:7002;" + LinkTo("TCP"), SESSION_TYPE_RELIABLE, kAppID + 1);
    PeerConnection peer = quiet.Accept();
    EXPECT_EQ(m_host.Log().Count("MsgFail"), 1U);
    ASSERT_EQ(HandshakeAsServer(peer), wID);
    EXPECT_EQ(m_host.NextEventType(wID), SESSION_EVENT_CREATED);
    EXPECT_EQ(m_host.Log().Count(kIcmpRound), 0U);
}

// Left alone, these connectors would hold the selector for 4 s each, one after the other.
class BusySelectorTest : public SelectorTest {
protected:
    void SetUp() override {
        for (uint16_t& wID : m_waiting) {
            wID = m_host.Create("TCP:10.9.9.8:1;TCP:10.9.9.9:1");
        }
        ASSERT_TRUE(m_host.Log().WaitFor("to udpPing list"));
    }

    uint16_t m_waiting[20] = {};
};

TEST_F(BusySelectorTest, HoldsUpNeitherALoneAddressNorAClose) {
    ASSERT_TRUE(m_host.Serve());
    EXPECT_NE(m_host.Connect(LinkTo("TCP")), 0);

    const size_t nThreads = platform::testing::CountThreads();
    for (const uint16_t wID : m_waiting) {
        m_host->CloseSession(wID);
    }
    EXPECT_TRUE(WaitUntil(
        [&] { return platform::testing::CountThreads() + std::size(m_waiting) <= nThreads; }));
    EXPECT_LT(m_host.Log().Count(kIcmpRound), 3U);
}

TEST_F(BusySelectorTest, AResetLetsConnectorsGoOnUnpinged) {
    PeerListener listener;
    const uint16_t wID = m_host.Create("TCP:10.9.9.9:1;" + LinkTo("TCP", listener.Port()));
    // Again and again, since a connector may reach the selector only after a reset.
    ASSERT_TRUE(WaitUntil([&] { return m_host->ResetNetWorkProbe() && listener.IsReadable(50); }));
    PeerConnection peer = listener.Accept();
    EXPECT_EQ(HandshakeAsServer(peer), wID);
    EXPECT_EQ(m_host.NextEventType(wID), SESSION_EVENT_CREATED);
    EXPECT_TRUE(WaitUntil([&] {
        return m_host->ResetNetWorkProbe() &&
               m_host.Notified().Count(SESSION_EVENT_CONNECT_FAILED) == std::size(m_waiting);
    }));
}

TEST_F(BusySelectorTest, AStopReleasesEverybody) {
    auto order = std::async(std::launch::async, [&] { Order("TCP:10.9.9.6:1;TCP:10.9.9.7:2"); });
    EXPECT_EQ(m_host->Stop(), S_OK);
    order.get();
    EXPECT_LT(m_host.Log().Count(kIcmpRound), 3U);
}

}  // namespace
