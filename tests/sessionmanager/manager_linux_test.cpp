// What the manager's thread sweeps up as time passes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sessionclock.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace test;

// Far beyond every period here, since the manager's thread may lag behind the clock.
constexpr uint32_t kLongMs = 600000;

// The milliseconds from the tick until the text has been logged. Under load the manager's thread
// may still be at work on what fell due when the clock has run out.
uint32_t AdvanceUntilLogged(SessionHost& host, const std::string& text, DWORD dwSince) {
    EXPECT_TRUE(AdvanceUntil(host, kLongMs, [&] { return host.Log().Count(text) > 0; }) ||
                host.Log().WaitFor(text))
        << text;
    return GetTickCount() - dwSince;
}

TEST(ManagerSweeps, DropAUdpRequestThatIsNotRepeated) {
    SessionHost host;
    ASSERT_TRUE(host.Serve());
    UdpPeer peer;
    const auto request = [&](uint16_t wOwnID) {
        peer.Send(wire::ConnectRequest(kAppID, wOwnID, 1), kSessionServer);
        return wire::SourceOf(ReadPacket(peer));
    };
    Advance(host, 5000);
    const DWORD dwStart = GetTickCount();
    const uint16_t wRepeated = request(1);
    const uint16_t wForgotten = request(2);

    ASSERT_TRUE(AdvanceUntil(host, kLongMs, [&] {
        EXPECT_EQ(request(1), wRepeated);
        return host.Log().Count("Udp accept item timeout") > 0;
    }));
    EXPECT_GE(GetTickCount() - dwStart, 15000U);
    peer.Send(wire::Heartbeat(wForgotten), kSessionServer);
    peer.Send(wire::Heartbeat(wRepeated), kSessionServer);
    EXPECT_EQ(host.NextAccepted(), wRepeated);
    EXPECT_NE(request(2), wForgotten);
}

TEST(ManagerSweeps, ReleaseAClosedSessionHoweverItEnded) {
    enum class Ending { kAtOnce, kAcknowledged, kPeerSaysBye, kPeerIsSilent };
    SessionHost host;
    ASSERT_TRUE(host.Serve());
    for (const Ending ending :
         {Ending::kAtOnce, Ending::kAcknowledged, Ending::kPeerSaysBye, Ending::kPeerIsSilent}) {
        SCOPED_TRACE(static_cast<int>(ending));
        PeerConnection peer = PeerConnection::To(kSessionPort);
        const uint16_t wID = HandshakeAsClient(peer, kAppID);
        ASSERT_EQ(host.NextAccepted(), wID);
        // The session lingers for this.
        ASSERT_TRUE(ending == Ending::kAtOnce || host.Send(wID, "unacknowledged") == S_OK);

        const DWORD dwClosed = GetTickCount();
        host->CloseSession(wID);
        host->CloseSession(wID);
        if (ending == Ending::kAcknowledged) peer.Send(wire::Ack(wID, 0));
        if (ending == Ending::kPeerSaysBye) peer.Send(wire::Bye(wID));

        const std::string released = "CWSession::Close(),sessionid = " + std::to_string(wID) + ",";
        EXPECT_GT(AdvanceUntilLogged(host, released, dwClosed),
                  ending == Ending::kPeerIsSilent ? 45000U : 15000U);
        EXPECT_TRUE(peer.ReadUntilClose());
    }
    EXPECT_EQ(host.Log().Count("CWSession::Close()"), 4U);
}

TEST(ManagerSweeps, DoNotWaitForAConnectorThatIsStuckAtAProxy) {
    SessionHost host;
    PeerListener proxy;
    platform::testing::ShortenBacklog(proxy.Get());
    const PeerConnection filler = PeerConnection::To(proxy.Port());
    const WNET_PROXY_INFO info{WNET_PROXY_HTTP, "127.0.0.1", proxy.Port()};
    host.GetFramework().Query<IWNetwork>(IID_IWNetwork)->SetProxy(&info);
    const LogCapture& networkLog = host.GetFramework().CaptureLog("Network");
    const auto released = [](uint16_t wID) {
        return "CWSession::Close(),sessionid = " + std::to_string(wID) + ",";
    };

    const uint16_t wStuck = host.Create(LinkTo("TCP"));
    ASSERT_TRUE(networkLog.WaitFor("Create socket:"));
    const uint16_t wLater = host.Create("");
    host->CloseSession(wStuck);
    host->CloseSession(wLater);
    AdvanceUntilLogged(host, released(wLater), 0);
    EXPECT_EQ(host.Log().Count(released(wStuck)), 0U);

    proxy.Close();
    ASSERT_TRUE(networkLog.WaitFor("failed to connect ip"));
    AdvanceUntilLogged(host, released(wStuck), 0);
}

TEST(ManagerSweeps, CloseAnUnusedSharedSocketAndRememberItsPort) {
    SessionHost host;
    const SessionManagerParam param{TRUE, 5000, 5009};
    ASSERT_EQ(host->SetSessionManagerParam(SESSION_MANAGER_PARAM_SHARED_UDP, &param), S_OK);
    // The port from which the server is reached by a session that is then closed.
    const auto visit = [&](uint16_t wServerPort) {
        UdpPeer server(wServerPort);
        Endpoint client;
        const uint16_t wID = host.Create(LinkTo("UDP", wServerPort), SESSION_TYPE_UNSEQUENCED);
        EXPECT_EQ(HandshakeAsServer(server, &client), wID);
        EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_CREATED);
        host->CloseSession(wID);
        return client.wPort;
    };
    const std::string removed = "removeListen serverIp:127.0.0.1, serverPort:";

    DWORD dwStart = GetTickCount();
    EXPECT_EQ(visit(7001), 5000);
    EXPECT_GT(AdvanceUntilLogged(host, removed + "7001", dwStart), 30000U);
    EXPECT_EQ(visit(7002), 5001);
    EXPECT_EQ(visit(7001), 5000);

    // One that only carried pings has its shorter time too.
    ASSERT_TRUE(host.Serve());
    dwStart = GetTickCount();
    ServerAddr* pList = nullptr;
    const std::string link = LinkTo("UDP") + ";UDP:127.0.0.2:7100";
    EXPECT_EQ(host->GetServerAddrList(link.c_str(), ADDR_TYPE_UDP, 0, 0, &pList), 2U);
    host->FreeServerAddrList(pList);
    EXPECT_GT(AdvanceUntilLogged(host, removed + "7100", dwStart), 4000U);
}

}  // namespace
