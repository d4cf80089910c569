#include <gtest/gtest.h>

#include "tests/support/sessionclock.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace test;

TEST(ConnectorClockTest, GivesASilentServerTenSecondsAndTriesAgainAfterAPause) {
    SessionHost host;
    PeerListener silent;
    PeerListener listener;
    const auto isAsked = [&] { return listener.IsReadable(); };

    DWORD dwStart = GetTickCount();
    const uint16_t wID =
        host.Create(LinkTo("TCP", silent.Port()) + ";" + LinkTo("TCP", listener.Port()));
    PeerConnection unanswered = silent.Accept();
    ASSERT_EQ(wire::TypeOf(ReadPacket(unanswered)), wire::kConnectRequest);
    AdvanceUntil(host, 10000, isAsked);
    PeerConnection peer = listener.Accept();
    EXPECT_GE(GetTickCount() - dwStart, 10000U);
    EXPECT_EQ(unanswered.ReadUntilClose(), "");
    ASSERT_EQ(HandshakeAsServer(peer), wID);
    ASSERT_EQ(host.NextEventType(wID), SESSION_EVENT_CREATED);

    dwStart = GetTickCount();
    peer.Close();
    listener.Accept().Close();
    ASSERT_TRUE(host.Log().WaitFor("Failed to reconnect server item"));
    AdvanceUntil(host, 6000, isAsked);
    peer = listener.Accept();
    EXPECT_GE(GetTickCount() - dwStart, 5000U);
    EXPECT_EQ(ReadPacket(peer),
              wire::ReconnectRequest(kPeerID, kAppID, wID, wire::kNothingReceived));
}

}  // namespace
