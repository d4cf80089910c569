// A session's time-outs, on the test clock, and what takes too many socket calls for Wine.
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tests/sessionmanager/scriptedsession.h"
#include "tests/support/sessionclock.h"

namespace test {
namespace {

TEST_F(ScriptedSession, ResendsAcrossTheSequenceWrap) {
    constexpr uint32_t kBatch = 16385;
    constexpr uint32_t kCount = 4 * kBatch;
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_host.SetOption(m_wID, SESSION_OPT_HEARTBEAT_TIMEOUT, UINT32_MAX);
    m_host.SetOption(m_wID, SESSION_OPT_FIRST_RECV_CHECK, 0);
    for (uint32_t i = 0; i < kCount; i += kBatch) {
        if (i > 0) m_peer.Send(wire::Ack(m_wID, i - 1));
        ASSERT_NO_FATAL_FAILURE(SendMessages(i, i + kBatch));
        // In bulk, for speed. A heartbeat among them leaves a few bytes to be fetched.
        // singly.
        const std::string last =
            wire::SequencedData(kPeerID, i + kBatch - 1, Message(i + kBatch - 1));
        std::string tail = m_peer.Read(kBatch * last.size());
        while (!tail.ends_with(last)) {
            const std::string more = m_peer.Read(1);
            ASSERT_FALSE(more.empty());
            tail += more;
        }
    }

    PeerConnection next = PeerConnection::To(kSessionPort);
    next.Send(ReconnectRequest(65533) + wire::Heartbeat(m_wID));
    ASSERT_TRUE(wire::IsAcceptance(ReadPacket(next)));
    m_peer = std::move(next);
    ExpectPackets(65534, kCount);
}

class SessionTimers : public ScriptedSession {
protected:
    static constexpr uint32_t kTickMs = 5000;

    // The state holds until shortly before the limit, and changes within a few ticks of it.
    void ExpectChangeAfter(uint32_t dwLimitMs, uint32_t nEventType) {
        const uint32_t dwState = State();
        const auto hasChanged = [&] { return State() != dwState; };
        const DWORD dwStart = GetTickCount();
        AdvanceUntil(m_host, dwLimitMs + 2 * kTickMs, hasChanged);
        EXPECT_EQ(NextEvent(), nEventType);
        EXPECT_GE(GetTickCount() - dwStart, dwLimitMs - kTickMs);
    }

    bool IsReleased() const {
        return m_host.Log().Count("CWSession::Close(),sessionid = " + std::to_string(m_wID) + ",") >
               0;
    }
};

TEST_F(SessionTimers, ASilentPeerIsDisconnectedAndThenGivenUp) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_host->SetSessionTimeout(m_wID, 15000);
    m_peer.Send(Packets(0, 1) + wire::Heartbeat(m_wID));
    ExpectMessages(0, 1);
    EXPECT_EQ(ReadPacket(m_peer, 1U << wire::kHeartbeat), wire::HeartbeatAck(kPeerID));

    ExpectChangeAfter(15000, SESSION_EVENT_DISCONNECTED);
    const std::string heard = m_peer.ReadUntilClose().value_or("");
    EXPECT_NE(heard.find(wire::Heartbeat(kPeerID)), std::string::npos);
    EXPECT_NE(heard.find(wire::Ack(kPeerID, 0)), std::string::npos);
    ExpectChangeAfter(45000, SESSION_EVENT_CLOSED);
}

TEST_F(SessionTimers, SilenceIsNoTimeOutWhileTheSocketIsNotRead) {
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_peer.Send(Packets(0, 2000));
    AwaitFullQueue();
    Advance(m_host, 30000);
    ExpectMessages(0, 2000);
    EXPECT_EQ(State(), SESSION_STATE_CONNECTED);
}

TEST_F(SessionTimers, APeerThatSendsNoDataOrNoAcknowledgementsRunsOutOfTime) {
    const auto accept = [&](uint32_t dwFirstRecvCheck) {
        Accept();
        m_host->SetSessionTimeout(m_wID, 15000);
        m_host.SetOption(m_wID, SESSION_OPT_HEARTBEAT_TIMEOUT, UINT32_MAX);
        m_host.SetOption(m_wID, SESSION_OPT_FIRST_RECV_CHECK, dwFirstRecvCheck);
    };
    accept(1);
    ExpectChangeAfter(15000, SESSION_EVENT_CLOSED);

    accept(0);
    m_host.SetOption(m_wID, SESSION_OPT_ACK_BUFFER_MAX, 1);
    SendMessages(0, 7);
    ExpectChangeAfter(45000, SESSION_EVENT_DISCONNECTED);
}

TEST_F(SessionTimers, ALingeringSessionIsReleasedHoweverItEnds) {
    enum Ending { kAcknowledged, kBye, kPeerCloses, kLimit };
    for (const Ending ending : {kAcknowledged, kBye, kPeerCloses, kLimit}) {
        SCOPED_TRACE(ending);
        ASSERT_NO_FATAL_FAILURE(Accept());
        // A lost connection is no answer: the session waits for the next within its limit.
        const bool bEndsByLimit = ending == kLimit || ending == kPeerCloses;
        m_host->SetSessionTimeout(m_wID, bEndsByLimit ? 15000 : 600000);
        SendMessages(0, 1);
        m_host->CloseSession(m_wID);
        if (ending == kAcknowledged) m_peer.Send(wire::Ack(m_wID, 0));
        if (ending == kBye) m_peer.Send(wire::Bye(m_wID));
        if (ending == kPeerCloses) m_peer.Close();
        EXPECT_TRUE(AdvanceUntil(m_host, 200000, [&] { return IsReleased(); }));
    }
}

// Over UDP a lost request looks like a slow answer, so every wait of an attempt ends with the
// request again.
TEST(SessionReconnector, AsksAgainInEveryWaitSliceOverUdpAndKcp) {
    constexpr uint32_t kSliceMs = 1000;
    constexpr size_t kRequests = 5;
    SessionHost host;
    for (const auto& [protocol, dwType] : {std::pair("UDP", SESSION_TYPE_UNSEQUENCED),
                                           std::pair("KCP", SESSION_TYPE_UNSEQUENCED_KCP)}) {
        SCOPED_TRACE(protocol);
        UdpPeer server;
        Endpoint client;
        const uint16_t wID = host.Create(LinkTo(protocol, server.Port()), dwType);
        ASSERT_EQ(HandshakeAsServer(server, &client), wID);
        ASSERT_EQ(host.NextEventType(wID), SESSION_EVENT_CREATED);

        // The server falls silent, and the session gives its path up.
        const std::string request =
            wire::ReconnectRequest(kPeerID, kAppID, wID, wire::kNothingReceived, dwType);
        std::vector<DWORD> asked;
        EXPECT_TRUE(AdvanceUntil(host, 60000, [&] {
            while (server.IsReadable()) {
                if (server.Read(&client) == request) asked.push_back(GetTickCount());
            }
            return asked.size() >= kRequests;
        }));
        for (size_t i = 1; i < asked.size(); ++i) {
            EXPECT_GE(asked[i] - asked[i - 1], kSliceMs - kClockStepMs) << i;
            EXPECT_LE(asked[i] - asked[i - 1], kSliceMs + kClockStepMs) << i;
        }

        server.Send(wire::ConnectResponse(wID, kPeerID, wire::kAccepted, 0, wire::kNothingReceived),
                    client);
        EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_DISCONNECTED);
        EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_RECONNECTED);
        server.Send(wire::Data(wID, "again"), client);
        EXPECT_EQ(host.NextData(wID), "again");
        host->CloseSession(wID);
    }
}

// Both ends are this library, so neither acknowledges any sooner than its own rules say.
TEST(SessionEnds, AClosingSenderEndsOnceItsLastPacketIsAcknowledged) {
    constexpr uint32_t kCount = 4;
    constexpr uint32_t kPromptlyMs = 15000;
    SessionHost host;
    ASSERT_TRUE(host.Serve());
    const uint16_t wSender = host.Connect(LinkTo("TCP"));
    const uint16_t wReceiver = host.NextAccepted();
    ASSERT_NE(wSender, 0);
    ASSERT_NE(wReceiver, 0);
    for (uint32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(host.Send(wSender, std::to_string(i)), S_OK);
    }
    host->CloseSession(wSender);

    const std::string closed = "Close Session Socket sessionid:" + std::to_string(wSender) + ",";
    EXPECT_TRUE(AdvanceUntil(host, kPromptlyMs, [&] { return host.Log().Count(closed) > 0; }));
    for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(host.NextData(wReceiver), std::to_string(i));
    }
    EXPECT_EQ(host.NextEventType(wReceiver), SESSION_EVENT_CLOSED);
    EXPECT_FALSE(host.TakeEvent(wReceiver));
}

TEST_F(SessionTimers, AServersFailedNotificationIsMadeAgainAlsoAfterTheEnd) {
    static std::atomic<int> nCalls;
    nCalls = 0;
    const NotifyCallback failTwice = [](auto...) -> BOOL { return ++nCalls > 2; };
    const NotifyInfo notify{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(failTwice)};
    ASSERT_NO_FATAL_FAILURE(Accept());
    m_host->SetSessionNotify(m_wID, &notify);

    m_peer.Send(Packets(0, 1) + wire::Bye(m_wID));
    ASSERT_TRUE(WaitUntil([&] { return nCalls >= 2; }));
    Advance(m_host, 2 * kTickMs);
    EXPECT_TRUE(WaitUntil([&] { return nCalls == 3; }));
}

}  // namespace
}  // namespace test
