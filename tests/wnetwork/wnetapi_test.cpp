/*
 * Checks the interface as a whole: which calls answer before, during and after a start, how ids
 * reach listens, connections and UDP sockets, and what the counters and the proxy setting hold.
 * The fixture starts the network, so tests about starting call Stop first and then Init with their
 * own limits. TCP and UDP are started separately, which is why the helpers check each half for
 * itself.
 */
#include <gmock/gmock.h>

#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"
#include "wnetwork/socket/sendratelog.h"

namespace {

using namespace test;
using testing::Each;
using testing::FieldsAre;
using VIDIZAVO::MakeIP;

constexpr uint16_t kPort = 7000;

class FlatInterface : public NetworkTest {
protected:
    void ExpectNoTcp() {
        // Small ids are listens and connections start at WNET_FIRST_TCP_SOCK, so one id of each
        // kind is tried.
        for (const uint32_t dwId : {1u, WNET_FIRST_TCP_SOCK}) {
            EXPECT_THAT(
                (std::array{m_pNet->RemoveListen(dwId), m_pNet->SetSockNotify(dwId, m_pNotify),
                            m_pNet->PauseTcpRecv(dwId, TRUE), m_pNet->SetTcpUserData(dwId, 0),
                            m_pNet->SendTcpData(dwId, "x", 1),
                            m_pNet->SendTcpUrgentData(dwId, "x", 1),
                            m_pNet->SetSockOpt(dwId, WNET_OPT_SNDBUF, &m_dwValue, &m_dwLength),
                            m_pNet->GetSockOpt(dwId, WNET_OPT_SNDBUF, &m_dwValue, &m_dwLength),
                            m_pNet->CloseTcpSock(dwId)}),
                Each(WNET_ERR_NOT_INIT));
            EXPECT_FALSE(PopTcp(dwId));
        }
        EXPECT_EQ(m_pNet->AddListen(kLoopbackIP, kPort, m_pNotify), 0u);
        EXPECT_EQ(m_pNet->CreateTcpSock(kLoopbackIP, kPort, 0, m_pNotify, 0), 0u);
        EXPECT_EQ(m_pNet->GetStatistics(&m_tcp, &m_udp), WNET_ERR_FAIL);
    }

    void ExpectNoUdp() {
        EXPECT_THAT((std::array{m_pNet->SetUdpNotify(1, m_pNotify), m_pNet->SetUdpUserData(1, 0),
                                m_pNet->JoinUdpGroup(1, 0), m_pNet->LeaveUdpGroup(1, 0),
                                m_pNet->SendUdpData(1, "x", 1, kLoopbackIP, kPort),
                                m_pNet->SetUdpSockOpt(1, WNET_OPT_SNDBUF, &m_dwValue, &m_dwLength),
                                m_pNet->GetUdpSockOpt(1, WNET_OPT_SNDBUF, &m_dwValue, &m_dwLength),
                                m_pNet->CloseUdpSock(1), m_pNet->SetPacedCtr(TRUE, 1)}),
                    Each(WNET_ERR_NOT_INIT));
        EXPECT_FALSE(PopUdp(1));
        EXPECT_EQ(CreateUdp(), 0u);
        // Statistics need both halves: the call also fails here while TCP is running.
        EXPECT_EQ(m_pNet->GetStatistics(&m_tcp, &m_udp), WNET_ERR_FAIL);
    }

    void ExpectUninitialised() {
        ExpectNoTcp();
        ExpectNoUdp();
        EXPECT_THAT((std::array{m_pNet->Ping(kLoopbackIP, m_pNotify),
                                m_pNet->CancelPing(kLoopbackIP, m_pNotify),
                                m_pNet->GetPingResult(kLoopbackIP, nullptr, nullptr, nullptr)}),
                    Each(WNET_ERR_NOT_INIT));
        EXPECT_EQ(m_pNet->AllocTcpEvent(), nullptr);
        // Freeing null succeeds even when nothing is started, unlike the other calls.
        EXPECT_EQ(m_pNet->FreeTcpEvent(0, nullptr), WNET_OK);
    }

    uint32_t CreateUdp() { return m_pNet->CreateUdpSock(kLoopbackIP, kPort, FALSE, m_pNotify, 0); }

    const NotifyInfo* const m_pNotify = m_notified.Info();
    uint32_t m_dwValue = 0;
    uint32_t m_dwLength = sizeof(m_dwValue);
    WNET_STATISTICS m_tcp = {};
    WNET_STATISTICS m_udp = {};
};

TEST_F(FlatInterface, ServesOnlyWhatHasBeenStartedAndStartsNothingTwice) {
    Stop();
    ExpectUninitialised();

    ASSERT_TRUE(m_network.Init(TRUE, FALSE, 5, 6));
    EXPECT_TRUE(m_capture.WaitFor("success,tcp = 1,udp = 0,max tcp count = 5,max udp count = 6."));
    ExpectNoUdp();
    const uint32_t dwListen = m_pNet->AddListen(kLoopbackIP, kPort, m_pNotify);
    // This start adds UDP to the running TCP half. The listen made before it can still be removed,
    // so TCP was not restarted.
    ASSERT_TRUE(m_network.Init(TRUE, TRUE, 5, 6));
    EXPECT_EQ(m_pNet->RemoveListen(dwListen), WNET_OK);
    EXPECT_NE(CreateUdp(), 0u);
    const Event event(m_pNet->AllocUdpEvent());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->pBuffer, nullptr);
}

TEST_F(FlatInterface, StopsWhatRunsAfterAFailedStartAndCanStartAgain) {
    using platform::testing::CountThreads;
    Stop();
    // Counted after Stop, so threads of the fixture's own start do not raise the mark.
    const size_t nThreads = CountThreads();
    // The first start leaves a listen and a connection for the second to end.
    ASSERT_TRUE(m_network.Init(TRUE, FALSE, 5, 0));
    const uint32_t dwListen = m_pNet->AddListen(kLoopbackIP, kPort, m_pNotify);
    PeerConnection peer = PeerConnection::To(kPort);
    ASSERT_TRUE(peer.Send("x"));
    ASSERT_EQ(TypeOf(NextTcp(dwListen)), WNET_EVENT_TCP_ACCEPT);

    // The UDP limit of 0 did no harm while UDP was off, but fails this start. The failure also
    // ends the TCP half that was already running: the peer sees its connection close and the
    // threads go away.
    EXPECT_FALSE(m_network.Init(TRUE, TRUE, 5, 0));
    EXPECT_TRUE(m_capture.WaitFor("Start udp manager failed."));
    EXPECT_TRUE(m_capture.WaitFor("WNET_Init failed."));
    EXPECT_EQ(peer.ReadUntilClose(), "");
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= nThreads; }));
    ExpectUninitialised();

    ASSERT_TRUE(m_network.Init(TRUE, TRUE, 5, 5));
    EXPECT_NE(m_pNet->AddListen(kLoopbackIP, kPort, m_pNotify), 0u);
    EXPECT_NE(CreateUdp(), 0u);
}

TEST_F(FlatInterface, RoutesByIdAndCountsTheTraffic) {
    const uint32_t dwListen = m_pNet->AddListen(kLoopbackIP, kPort, m_pNotify);
    PeerConnection peer = PeerConnection::To(kPort);
    ASSERT_TRUE(peer.Send("x"));
    const Event accepted = NextTcp(dwListen);
    ASSERT_EQ(TypeOf(accepted), WNET_EVENT_TCP_ACCEPT);
    const uint32_t dwSock = accepted->dwSock;
    EXPECT_EQ(DataOf(NextTcp(dwSock)), "x");

    // The id decides who answers: the listen knows the option, 255 is a listen id not in use, a
    // connection does not support it, and 0 is no id at all. The set writes back what the get has
    // just read.
    const struct {
        uint32_t dwId;
        uint32_t dwResult;
    } kCases[] = {{dwListen, WNET_OK},
                  {255, WNET_ERR_FAIL},
                  {dwSock, WNET_ERR_NOT_SUPPORT},
                  {0, WNET_ERR_BAD_SOCK}};
    for (const auto& [dwId, dwResult] : kCases) {
        SCOPED_TRACE(dwId);
        EXPECT_EQ(m_pNet->GetSockOpt(dwId, WNET_OPT_ACCEPT_TIMEOUT, &m_dwValue, &m_dwLength),
                  dwResult);
        EXPECT_EQ(m_pNet->SetSockOpt(dwId, WNET_OPT_ACCEPT_TIMEOUT, &m_dwValue, &m_dwLength),
                  dwResult);
    }
    EXPECT_EQ(m_pNet->SetSockNotify(dwListen, m_pNotify), WNET_OK);
    EXPECT_EQ(m_pNet->SetSockNotify(dwSock, m_pNotify), WNET_OK);
    // A listen is ended by RemoveListen, not by this call.
    EXPECT_EQ(m_pNet->CloseTcpSock(dwListen), WNET_ERR_BAD_SOCK);

    EXPECT_EQ(m_pNet->SendTcpData(dwSock, "abc", 3), WNET_OK);
    EXPECT_EQ(m_pNet->SendTcpUrgentData(dwSock, "de", 2), WNET_OK);
    // Urgent data arrives in the same stream, behind what was sent before it.
    EXPECT_EQ(peer.Read(5), "abcde");
    const uint32_t dwUdp = CreateUdp();
    UdpPeer udpPeer;
    EXPECT_EQ(m_pNet->SendUdpData(dwUdp, "1234567", 7, kLoopbackIP, udpPeer.Port()), WNET_OK);
    EXPECT_EQ(udpPeer.Read(), "1234567");
    for (const char* pszData : {"four", "five!"}) {
        ASSERT_TRUE(udpPeer.Send(pszData, {kLoopbackIP, kPort}));
        EXPECT_EQ(DataOf(NextUdp(dwUdp)), pszData);
    }

    EXPECT_EQ(m_pNet->GetStatistics(&m_tcp, nullptr), WNET_ERR_FAIL);
    EXPECT_EQ(m_pNet->GetStatistics(&m_tcp, &m_udp), WNET_OK);
    // The fields are send calls, data events taken, bytes sent and bytes taken. TCP made 2 sends
    // of 3 + 2 = 5 bytes and took "x"; the accept event is not counted. UDP sent 7 bytes once and
    // took 4 + 5 = 9 in two events.
    EXPECT_THAT(m_tcp, FieldsAre(2, 1, 5, 1));
    EXPECT_THAT(m_udp, FieldsAre(1, 2, 7, 9));
}

TEST_F(FlatInterface, KeepsTheProxyUntilTheNextStartOrStop) {
    const WNET_PROXY_INFO http = {WNET_PROXY_HTTP, "10.0.0.1", 8080, "user", "secret"};
    const auto current = [&] {
        WNET_PROXY_INFO proxy;
        EXPECT_EQ(m_pNet->GetProxy(&proxy), WNET_OK);
        return std::pair(proxy.type, std::string(proxy.szHost));
    };
    m_pNet->SetProxy(&http);
    // Null resets the type but leaves the host in place, whereas Stop clears both.
    m_pNet->SetProxy(nullptr);
    EXPECT_THAT(current(), FieldsAre(WNET_PROXY_NONE, "10.0.0.1"));
    Stop();
    EXPECT_THAT(current(), FieldsAre(WNET_PROXY_NONE, ""));
    m_pNet->SetProxy(&http);
    EXPECT_THAT(current(), FieldsAre(WNET_PROXY_HTTP, "10.0.0.1"));
    // A start clears the proxy as well, so it has to be set after Init to have any effect.
    ASSERT_TRUE(m_network.Init(TRUE, TRUE, 1, 1));
    EXPECT_THAT(current(), FieldsAre(WNET_PROXY_NONE, ""));

    const WNET_PROXY_INFO none;
    const WNET_PROXY_INFO unknown = {WNET_PROXY_SOCKS5 + 1};
    EXPECT_EQ(m_pNet->GetProxy(nullptr), WNET_ERR_PARAM);
    EXPECT_EQ(m_pNet->TestProxy(nullptr, "host", 80), WNET_ERR_PARAM);
    EXPECT_EQ(m_pNet->TestProxy(&none, "host", 80), WNET_OK);
    EXPECT_EQ(m_pNet->TestProxy(&unknown, "host", 80), WNET_ERR_FAIL);
}

TEST_F(FlatInterface, FindsTheLocalAddressOnlyWhereThereIsARoute) {
    constexpr uint32_t kUntouched = 7;
    const auto towards = [&](uint32_t dwDestIP) {
        // Both outputs start at 7, so a call that leaves them alone can be told from one that
        // writes 0.
        uint32_t dwIP = kUntouched;
        uint16_t wPort = kUntouched;
        const BOOL bFound = m_pNet->GetLocalAddr(&dwIP, &wPort, &dwDestIP, &kPort);
        return std::tuple(bFound, dwIP, wPort);
    };
    EXPECT_THAT(towards(kLoopbackIP), FieldsAre(TRUE, kLoopbackIP, testing::Gt(kUntouched)));
    EXPECT_THAT(towards(0), FieldsAre(FALSE, 0, 0));
    EXPECT_THAT(towards(VIDIZAVO::kBroadcastIP), FieldsAre(TRUE, kUntouched, kUntouched));
    EXPECT_THAT(towards(MakeIP(192, 0, 2, 1)), FieldsAre(FALSE, kUntouched, kUntouched));
}

TEST_F(FlatInterface, ReportsEachMillionOfUdpSendsWithItsFailures) {
    WNET_NETWORK::SendRateLog rate;
    rate.Start();
    // The second report must say 1 and not 2 + 1 = 3, so the failures start again from zero after
    // each report.
    for (const std::string failures : {"2", "1"}) {
        for (int i = std::stoi(failures); i > 0; --i) {
            rate.Count(false);
        }
        const DWORD dwStart = GetTickCount();
        // Waits for the tick count to change, so that the million sends do not all fall into the
        // tick in which the failures were counted.
        ASSERT_TRUE(WaitUntil([&] { return GetTickCount() != dwStart; }));
        for (uint32_t i = 0; i < WNET_NETWORK::SendRateLog::kSendsPerReport; ++i) {
            rate.Count(true);
        }
        // The blank after the number keeps "failed 1" from matching a longer number such as 12.
        EXPECT_TRUE(m_capture.WaitFor("Send succceed 1000000 packets, failed " + failures + " "));
    }
    EXPECT_EQ(m_capture.Count("Send succceed"), 2u);
}

}  // namespace
