#include <gtest/gtest.h>

#include <string>

#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace test;

constexpr uint8_t kUnknownSecurity = 9;
constexpr uint16_t kClosedPort = 7;

class ConnectorTest : public testing::Test {
protected:
    // Returns when the library has taken the bytes, so that the next ones come in another read.
    void SendAlone(PeerConnection& peer, std::string_view bytes) {
        const auto taken = [pNetwork = m_host.GetFramework().Query<IWNetwork>(IID_IWNetwork)] {
            WNET_STATISTICS tcp{};
            WNET_STATISTICS udp{};
            pNetwork->GetStatistics(&tcp, &udp);
            return tcp.dwBytesTaken;
        };
        const uint32_t dwBefore = taken();
        ASSERT_TRUE(peer.Send(bytes));
        ASSERT_TRUE(WaitUntil([&] { return taken() - dwBefore >= bytes.size(); }));
    }

    // Ends the connection that ConnectOverTcp made, and takes the request on the next one.
    PeerConnection Interrupt(uint16_t wID) {
        m_peer.Close();
        EXPECT_EQ(m_host.NextEventType(wID), SESSION_EVENT_DISCONNECTED);
        PeerConnection peer = m_listener.Accept();
        EXPECT_EQ(wire::TypeOf(ReadPacket(peer)), wire::kReconnectRequest);
        return peer;
    }

    uint16_t ConnectOverTcp(uint32_t dwSessionType) {
        const uint16_t wID = m_host.Create(LinkTo("TCP", m_listener.Port()), dwSessionType);
        m_peer = m_listener.Accept();
        EXPECT_EQ(HandshakeAsServer(m_peer), wID);
        EXPECT_EQ(m_host.NextEventType(wID), SESSION_EVENT_CREATED);
        return wID;
    }

    // The response, cut at that byte, with enough data behind it to fill several reads.
    void ExpectEveryByteBehindTheResponse(PeerConnection& peer, uint16_t wID, size_t nCut,
                                          uint32_t nEventType) {
        constexpr uint16_t kMessages = 200;
        const auto message = [](uint16_t wSeq) { return std::to_string(wSeq).append(100, '.'); };
        std::string stream =
            wire::ConnectResponse(wID, kPeerID, wire::kAccepted, 0, wire::kNothingReceived);
        for (uint16_t wSeq = 0; wSeq < kMessages; ++wSeq) {
            stream += wire::SequencedData(wID, wSeq, message(wSeq));
        }
        SendAlone(peer, stream.substr(0, nCut));
        ASSERT_TRUE(peer.Send(stream.substr(nCut)));

        ASSERT_EQ(m_host.NextEventType(wID), nEventType);
        for (uint16_t wSeq = 0; wSeq < kMessages; ++wSeq) {
            ASSERT_EQ(m_host.NextData(wID), message(wSeq));
        }
    }

    SessionHost m_host;
    PeerListener m_listener;
    PeerConnection m_peer;
};

TEST_F(ConnectorTest, ReadsTheResponseFromAStream) {
    for (const size_t nCut : {0, 1, 9, 10, 12}) {
        SCOPED_TRACE(nCut);
        const uint16_t wID = m_host.Create(LinkTo("TCP", m_listener.Port()));
        PeerConnection peer = m_listener.Accept();
        ASSERT_EQ(ReadPacket(peer), wire::ConnectRequest(kAppID, wID));
        peer.Send(wire::ConnectResponse(wID + 1, kPeerID, wire::kRefused));
        ASSERT_NO_FATAL_FAILURE(
            ExpectEveryByteBehindTheResponse(peer, wID, nCut, SESSION_EVENT_CREATED));
        m_host->CloseSession(wID);

        const uint16_t wInterrupted = ConnectOverTcp(SESSION_TYPE_RELIABLE);
        PeerConnection again = Interrupt(wInterrupted);
        again.Send(wire::ConnectResponse(wInterrupted, kPeerID + 1, wire::kRefused) +
                   wire::ConnectResponse(wInterrupted, kPeerID, wire::kRefused, kUnknownSecurity));
        ASSERT_NO_FATAL_FAILURE(
            ExpectEveryByteBehindTheResponse(again, wInterrupted, nCut, SESSION_EVENT_RECONNECTED));
        m_host->CloseSession(wInterrupted);
    }
}

TEST_F(ConnectorTest, FallsToTheNextAddressAndFailsWithoutOne) {
    PeerListener bad[4];
    std::string link = LinkTo("TCP", kClosedPort);
    for (const PeerListener& listener : bad) {
        link += ";" + LinkTo("TCP", listener.Port());
    }
    const uint16_t wID = m_host.Create(link + ";" + LinkTo("TCP", m_listener.Port()));
    const std::string answers[] = {
        wire::ConnectResponse(wID, kPeerID, wire::kRefused),
        wire::ConnectResponse(wID, kPeerID, wire::kAccepted, kUnknownSecurity),
        std::string(wire::kResponseSize, '\0'),
        "",
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        PeerConnection peer = bad[i].Accept();
        ASSERT_EQ(ReadPacket(peer), wire::ConnectRequest(kAppID, wID)) << i;
        if (answers[i].empty()) continue;
        peer.Send(answers[i]);
        EXPECT_EQ(peer.ReadUntilClose(), "") << i;
    }
    m_peer = m_listener.Accept();
    ASSERT_EQ(HandshakeAsServer(m_peer), wID);
    EXPECT_EQ(m_host.NextEventType(wID), SESSION_EVENT_CREATED);
    EXPECT_EQ(m_host.Log().Count("info.bSockClosed:1"), std::size(bad) + 1);

    for (const std::string& useless :
         {std::string(), LinkTo("HTTP"), LinkTo("UDP"), LinkTo("TCP", kClosedPort)}) {
        EXPECT_EQ(m_host.NextEventType(m_host.Create(useless)), SESSION_EVENT_CONNECT_FAILED)
            << useless;
    }
}

TEST_F(ConnectorTest, ConnectsOverUdpFromEveryKindOfSocket) {
    enum class From { kOwnSocket, kListen, kSharedSocket };
    for (const From from : {From::kOwnSocket, From::kListen, From::kSharedSocket}) {
        SCOPED_TRACE(static_cast<int>(from));
        const SessionManagerParam param{from == From::kSharedSocket, 7200, 7210};
        m_host->SetSessionManagerParam(SESSION_MANAGER_PARAM_SHARED_UDP, &param);
        const uint32_t dwListen = from == From::kListen ? m_host->ListenUdp(0, 7300, FALSE) : 0;
        // It is asked at one of its addresses and answers from another.
        UdpPeer server(0, VIDIZAVO::kAnyIP);
        const std::string link = "KCP:127.0.0.2:" + std::to_string(server.Port());
        const auto create = [&] {
            return m_host->CreateSessionWithListen(link.c_str(), SESSION_TYPE_UNSEQUENCED, kAppID,
                                                   m_host.Notified().Target(), dwListen);
        };
        Endpoint client;
        const auto awaitRequest = [&](uint16_t wID) {
            const std::string request = wire::ConnectRequest(kAppID, wID, SESSION_TYPE_UNSEQUENCED);
            return WaitUntil([&] { return server.Read(&client) == request; });
        };

        // A failure must leave a shared socket open for the next session.
        const uint16_t wRefused = create();
        ASSERT_TRUE(awaitRequest(wRefused));
        server.Send(wire::ConnectResponse(wRefused, kPeerID, wire::kRefused), client);
        ASSERT_EQ(m_host.NextEventType(wRefused), SESSION_EVENT_CONNECT_FAILED);

        const uint16_t wID = create();
        ASSERT_TRUE(awaitRequest(wID) && awaitRequest(wID));
        UdpPeer().Send(wire::ConnectResponse(wID, kPeerID, wire::kRefused), client);
        server.Send(wire::ConnectResponse(wID, kPeerID), client);
        ASSERT_EQ(m_host.NextEventType(wID), SESSION_EVENT_CREATED);

        server.Send(wire::Data(wID, "hello"), client);
        const SessionEvent pEvent = m_host.NextEvent(wID);
        ASSERT_TRUE(pEvent && pEvent->pNetEvent);
        EXPECT_EQ(DataOf(*pEvent), "hello");
        // By this value the manager tells whose socket has ended.
        EXPECT_EQ(pEvent->pNetEvent->dwUserData, from == From::kOwnSocket ? wID : 0);
        EXPECT_EQ(client.wPort < 10000, from != From::kOwnSocket);
    }
}

TEST_F(ConnectorTest, AReconnectionEndsWithARefusalOrItsBudget) {
    const uint16_t wRefused = ConnectOverTcp(SESSION_TYPE_RELIABLE);
    PeerConnection refusing = Interrupt(wRefused);
    refusing.Send(wire::ConnectResponse(wRefused, kPeerID, wire::kRefused));
    EXPECT_EQ(m_host.NextEventType(wRefused), SESSION_EVENT_CLOSED);
    EXPECT_EQ(m_host.Log().Count("result = -1"), 1U);
    EXPECT_EQ(refusing.ReadUntilClose(), "");

    // The shortest budget there is, 1600 ms.
    const uint16_t wIgnored = ConnectOverTcp(SESSION_TYPE_UNSEQUENCED);
    m_host.SetOption(wIgnored, SESSION_OPT_FAST_TIMERS, TRUE);
    m_host->SetSessionTimeout(wIgnored, 0);
    PeerConnection silent = Interrupt(wIgnored);
    EXPECT_EQ(m_host.NextEventType(wIgnored), SESSION_EVENT_CLOSED);
    EXPECT_EQ(m_host.Log().Count("result = -2"), 1U);
    EXPECT_EQ(silent.ReadUntilClose(), "");
    EXPECT_FALSE(m_listener.IsReadable());
}

}  // namespace
