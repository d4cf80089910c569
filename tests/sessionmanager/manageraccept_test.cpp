// What the manager answers to strangers, byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "sessionmanager/threadmessages.h"
#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace test;

// The tests below count on no session and no pending request ever having this id.
constexpr uint16_t kUnknownID = 999;
constexpr uint8_t kSecurity = SESSION_SECURITY_AES_ECB;

// The peer's id goes in as the destination and wResponder as the source. The source is 0 when a
// connect request is refused, as no session was made, while a refused reconnect gets back the id
// that it asked for.
std::string Refusal(uint8_t bSecurity, uint16_t wResponder = 0) {
    return wire::ConnectResponse(kPeerID, wResponder, wire::kRefused, bSecurity);
}

// The answers that the datagram gets. A ping behind it marks their end.
std::string AnswerTo(UdpPeer& peer, const std::string& datagram, Endpoint server = kSessionServer) {
    peer.Send(datagram, server);
    peer.Send(wire::Ping(1, 2), server);
    // Everything before the ping's reply is joined, so a second, unexpected answer makes the
    // result differ from the expected packet instead of being overlooked.
    std::string answers;
    for (std::string packet; !(packet = ReadPacket(peer)).empty(); answers += packet) {
        if (packet == wire::PingReply(1, 2)) return answers;
    }
    // This equals no packet and is not empty, so a server that has stopped answering cannot pass
    // for one that rightly ignored the datagram.
    return "the ping was not answered";
}

// Each packet goes out over UDP and again over TCP. An empty answer in the table means silence on
// UDP and a close without a byte on TCP.
TEST(Accept, RefusesOrIgnoresWhatItCannotServe) {
    SessionHost host;
    ASSERT_TRUE(host.Serve(kSecurity));
    const std::string request = wire::ConnectRequest(kAppID, kPeerID, 1);
    const std::string reconnect = wire::ReconnectRequest(kUnknownID, kAppID, kPeerID, 7);
    std::string wrongCount = request;
    // Byte 5 holds the number of offered security types in its high half, so 0x31 claims three.
    // The length field stays right, which leaves the count as the only thing to object to.
    wrongCount[5] = '\x31';

    const struct {
        const char* pszName;
        std::string packet;
        std::string answer;
    } kCases[] = {
        {"unknown application", wire::ConnectRequest(2, kPeerID, 1), Refusal(0)},
        {"other security", wire::ConnectRequest(kAppID, kPeerID, 1, "\1\3"), Refusal(kSecurity)},
        {"no security offered", wire::ConnectRequest(kAppID, kPeerID, 1, ""), Refusal(kSecurity)},
        {"unknown session type", wire::ConnectRequest(kAppID, kPeerID, 3), Refusal(kSecurity)},
        {"reconnect to nobody", reconnect, Refusal(0, kUnknownID)},
        {"cut request", request.substr(0, 12), ""},
        {"request with a tail", request + "x", ""},
        {"wrong count of types", wrongCount, ""},
        {"short request", wire::Packet(wire::kConnectRequest, 0, "abcd"), ""},
        {"short reconnect", wire::Packet(wire::kReconnectRequest, kUnknownID, "abcdef"), ""},
        {"short ping", wire::Packet(wire::kPing, 0, "1234567"), ""},
        {"stray data", wire::Data(kUnknownID, "hello"), ""},
        {"less than a header", "abc", ""},
    };
    UdpPeer peer;
    for (const auto& testCase : kCases) {
        SCOPED_TRACE(testCase.pszName);
        EXPECT_EQ(AnswerTo(peer, testCase.packet), testCase.answer);
        // Each case needs a connection of its own, because the manager must close it whether it
        // refuses the packet or ignores it.
        PeerConnection connection = PeerConnection::To(kSessionPort);
        ASSERT_TRUE(connection.Send(testCase.packet));
        EXPECT_EQ(connection.ReadUntilClose(), testCase.answer);
    }
    // This stands outside the table because only UDP refuses a reliable session. Over TCP the
    // manager accepts one.
    EXPECT_EQ(AnswerTo(peer, wire::ConnectRequest(kAppID, kPeerID, SESSION_TYPE_RELIABLE)),
              Refusal(kSecurity));
    // All eight bytes differ, so a swapped field or a wrong byte order in the echo would show.
    EXPECT_EQ(AnswerTo(peer, wire::Ping(0x01020304, 0xA0B0C0D0)),
              wire::PingReply(0x01020304, 0xA0B0C0D0));
    EXPECT_TRUE(host.Notified().All().empty());
}

// Holds the accepting thread in the announcement until the peer has something to read.
struct AnnouncementProbe {
    // Runs on the manager's thread. It is registered by its address, so it has to be static and
    // gets its probe through the context.
    static BOOL OnNotify(uintptr_t context, uint32_t dwCode, uint32_t dwId, uint32_t, uintptr_t) {
        auto& probe = *reinterpret_cast<AnnouncementProbe*>(context);
        if (dwCode != SESSION_EVENT_ACCEPTED) return TRUE;
        // If the response were sent only after this callback returned, the wait would run out here
        // and leave false.
        probe.bResponseFirst = probe.connection.IsReadable(kPatienceMs / 2);
        probe.dwThreadID = GetCurrentThreadId();
        // Stored last, because Request waits for it: once the id is seen, the two results above
        // are in place.
        probe.dwSessionID = dwId;
        return TRUE;
    }

    // False when no session is announced.
    bool Request(SessionHost& host, uint32_t dwSecurity) {
        const NotifyInfo notify{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify),
                                reinterpret_cast<uintptr_t>(this)};
        EXPECT_EQ(host->RegisterApplication(kAppID, &notify, dwSecurity), S_OK);
        EXPECT_NE(host->ListenTcp(0, kSessionPort, TRUE), 0U);
        // The connection must be in the member before the request goes out, since OnNotify reads
        // it from another thread as soon as the session is announced.
        connection = PeerConnection::To(kSessionPort);
        connection.Send(wire::ConnectRequest(kAppID, kPeerID));
        return WaitUntil([this] { return dwSessionID != 0; });
    }

    PeerConnection connection;
    // These three are written on the manager's thread and read on the test's, hence atomic. An id
    // of 0 means that nothing was announced yet.
    std::atomic<bool> bResponseFirst = false;
    std::atomic<DWORD> dwThreadID = 0;
    std::atomic<uint32_t> dwSessionID = 0;
};

TEST(Accept, RespondsOverTcpBeforeTheApplicationHearsOfTheSession) {
    // Declared before the host and so destroyed after it, because the host keeps a pointer to the
    // probe for its callbacks.
    AnnouncementProbe probe;
    SessionHost host;
    ASSERT_TRUE(probe.Request(host, kSecurity));
    const auto wID = static_cast<uint16_t>(probe.dwSessionID);

    EXPECT_TRUE(probe.bResponseFirst);
    EXPECT_EQ(ReadPacket(probe.connection),
              wire::ConnectResponse(kPeerID, wID, wire::kAccepted, kSecurity));
    EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_ACCEPTED);
    const SessionInfo info = host.Info(wID).value();
    EXPECT_TRUE(info.bTcp);
    EXPECT_EQ(info.wLocalPort, kSessionPort);
    EXPECT_EQ(info.wRemotePort, probe.connection.Port());
    EXPECT_TRUE(host.Log().WaitFor("Tcp Accept,sock = "));
}

// An accepted UDP request leaves only a pending entry, whose id the response carries. The session
// itself comes with the first data packet for that id on the socket that took the request; until
// then Info finds nothing.
TEST(Accept, MakesAUdpSessionOnlyForTheFirstPacketOnTheSameSocket) {
    constexpr Endpoint kOtherListen{kLoopbackIP, kSessionPort + 1};
    SessionHost host;
    ASSERT_TRUE(host.Serve());
    ASSERT_NE(host->ListenUdp(0, kOtherListen.wPort, TRUE), 0U);
    UdpPeer peer;
    const std::string request = wire::ConnectRequest(kAppID, kPeerID, 2);
    const std::string response = AnswerTo(peer, request);
    ASSERT_TRUE(wire::IsAcceptance(response));
    const uint16_t wID = wire::SourceOf(response);
    EXPECT_EQ(response, wire::ConnectResponse(kPeerID, wID));
    // A client that lost the response may ask again and must get the same id, not a second entry.
    EXPECT_EQ(AnswerTo(peer, request), response);

    // Another session, another sender or another socket is another request.
    UdpPeer stranger;
    EXPECT_NE(wire::SourceOf(AnswerTo(peer, wire::ConnectRequest(kAppID, kPeerID + 1, 2))), wID);
    EXPECT_NE(wire::SourceOf(AnswerTo(stranger, request)), wID);
    EXPECT_NE(wire::SourceOf(AnswerTo(peer, request, kOtherListen)), wID);

    EXPECT_EQ(AnswerTo(peer, wire::Data(wID, "astray"), kOtherListen), "");
    // A goodbye neither makes the session nor drops the pending entry, as the data sent further
    // down still opens it.
    EXPECT_EQ(AnswerTo(peer, wire::Bye(wID)), "");
    EXPECT_FALSE(host.Info(wID));

    // The session takes its addresses from that packet.
    stranger.Send(wire::Data(wID, "first"), kSessionServer);
    ASSERT_EQ(host.NextAccepted(), wID);
    EXPECT_EQ(host.NextData(wID), "first");
    EXPECT_EQ(host.Info(wID).value().dwSessionType, SESSION_TYPE_UNSEQUENCED_KCP);
    EXPECT_EQ(host.Send(wID, "back"), S_OK);
    // The request came from peer but the first data from stranger, so the reply has to go to
    // stranger.
    EXPECT_EQ(ReadPacket(stranger), wire::Data(kPeerID, "back"));
}

// Two applications share one recorder, so a session made for either would show up in the same
// list.
TEST(Accept, ForgetsThePendingRequestsOfAnApplicationThatUnregisters) {
    constexpr uint16_t kOtherApp = kAppID + 1;
    SessionHost host;
    ASSERT_TRUE(host.Serve());
    ASSERT_EQ(host->RegisterApplication(kOtherApp, host.Notified().Target(), 0), S_OK);
    UdpPeer peer;
    const auto request = [&](uint16_t wAppID) {
        return wire::SourceOf(AnswerTo(peer, wire::ConnectRequest(wAppID, kPeerID, 1)));
    };
    const uint16_t wForgotten = request(kAppID);
    const uint16_t wKept = request(kOtherApp);

    host->UnregisterApplication(kAppID);
    // The ping behind the data is answered after the data was handled, so the list can be checked
    // below without waiting.
    EXPECT_EQ(AnswerTo(peer, wire::Data(wForgotten, "late")), "");
    EXPECT_EQ(AnswerTo(peer, wire::Data(wKept, "in time")), "");
    EXPECT_EQ(host.Notified().IdsOf(SESSION_EVENT_ACCEPTED), std::vector<uint32_t>{wKept});
}

// Posts the manager's thread a notification with the id of a socket that it does not own, as could
// arrive once an id is in use again. The manager must not take that socket's events.
TEST(Accept, LeavesAloneASocketWhoseIdALateNotificationNames) {
    AnnouncementProbe probe;
    NotifyRecorder owner;
    SessionHost host;
    ASSERT_TRUE(probe.Request(host, SESSION_SECURITY_NONE));

    const auto pNetwork = host.GetFramework().Query<IWNetwork>(IID_IWNetwork);
    PeerListener listener;
    const uint32_t dwSock =
        pNetwork->CreateTcpSock(kLoopbackIP, listener.Port(), kPatienceMs, owner.Target(), 0);
    PeerConnection connection = listener.Accept();
    ASSERT_TRUE(connection.Send("not for the manager"));
    // The event has to be queued before the notification is posted, or there would be nothing for
    // the manager to take by mistake.
    ASSERT_TRUE(owner.WaitFor(WNET_EVENT_TCP_DATA));

    ASSERT_TRUE(PostThreadMessageW(probe.dwThreadID, kMsgTcpEvents, WNET_EVENT_TCP_DATA, dwSock));
    // The same thread closes this one, afterwards.
    PeerConnection marker = PeerConnection::To(kSessionPort);
    // One byte is less than a header, so the manager closes the connection. Seeing the close
    // proves that the message posted before it has been handled.
    ASSERT_TRUE(marker.Send("?") && marker.ReadUntilClose());

    // The event is still there only if the manager did not pop it.
    WNET_EVENT* pEvent = pNetwork->PopupTcpMsg(dwSock, 0);
    ASSERT_NE(pEvent, nullptr);
    EXPECT_EQ(pEvent->nEventType, WNET_EVENT_TCP_DATA);
    pNetwork->FreeTcpEvent(dwSock, pEvent);
}

}  // namespace
