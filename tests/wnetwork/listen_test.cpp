/*
 * Tests TCP listens with real loopback connections, from the first data of a connection to the
 * removal of its listen. A test opens a listen, connects scripted peers and follows their events
 * through the listen's queue and then the socket's. Notifications are recorded in m_notified, and
 * log lines in m_capture show progress that causes no notification, such as the accept of a silent
 * connection. Tests wait for such a line before they check that something has not happened, since
 * the check could otherwise pass merely by coming too early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/wnetwork/listenfixture.h"

namespace test {
namespace {

// Listen ids run from 1 to this number.
constexpr uint32_t kMaxListens = 63;

TEST_F(ListenTest, AnnouncesAConnectionAtItsFirstDataAndThenTheData) {
    const uint32_t dwListen = Listen();
    PeerConnection peer = PeerConnection::To(kPort);
    // The connection is known to be accepted from here on, so the empty queue below is due to the
    // missing data.
    ASSERT_TRUE(m_capture.WaitFor("Start accept sock"));
    EXPECT_FALSE(PopTcp(dwListen));

    ASSERT_TRUE(peer.Send("x"));
    const Event event = NextTcp(dwListen);
    ASSERT_EQ(TypeOf(event), WNET_EVENT_TCP_ACCEPT);
    // The outer parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Endpoint{event->dwRemoteIP, event->wRemotePort}), peer.Local());
    EXPECT_EQ((Endpoint{event->dwLocalIP, event->wLocalPort}), (Endpoint{kLoopbackIP, kPort}));
    // The OR is zero only if all three fields are.
    EXPECT_EQ(event->dwUserData | event->dwReserved[0] | event->dwReserved[1], 0U);

    ASSERT_TRUE(WaitForConfirmed(1));
    const std::vector<Notification> expected = {{WNET_EVENT_TCP_ACCEPT, dwListen},
                                                {WNET_EVENT_TCP_DATA, event->dwSock}};
    EXPECT_EQ(m_notified.All(), expected);
    EXPECT_EQ(DataOf(PopTcp(event->dwSock)), "x");
}

TEST_F(ListenTest, ASocketTakesSendsWhileItIsBeingAnnounced) {
    std::atomic<uint32_t> dwSock = 0;
    std::atomic<bool> bSent = false;
    // The hook runs inside the notification and stays there until bSent is set, so the send below
    // falls within the announcement.
    const AcceptHook hook{[&](uint32_t dwListen) {
        dwSock = PopTcp(dwListen)->dwSock;
        WaitUntil([&] { return bSent.load(); });
    }};
    m_pNet->AddListen(kLoopbackIP, kPort, &hook.info);
    PeerConnection peer = ConnectAndSend("hello");

    EXPECT_TRUE(WaitUntil([&] { return dwSock != 0; }));
    EXPECT_EQ(m_pNet->SendTcpData(dwSock, "welcome", 7), WNET_OK);
    // Must follow the send, as it lets the announcement go on.
    bSent = true;
    EXPECT_EQ(peer.Read(7), "welcome");
    // The hook's address is the callback context, so the network is stopped before the hook goes
    // out of scope.
    Stop();
}

TEST_F(ListenTest, ClosesSilentConnectionsUnannouncedEvenWhileOthersKeepComing) {
    const uint32_t dwListen = Listen();
    const uint32_t dwTimeoutMs = 50;
    uint32_t dwLength = sizeof(dwTimeoutMs);
    // This one keeps the time-out that it was accepted with.
    PeerConnection patient = PeerConnection::To(kPort);
    // Without this wait the new time-out could be set before the connection is accepted, and would
    // then apply to it.
    ASSERT_TRUE(m_capture.WaitFor("Start accept sock"));
    ASSERT_EQ(m_pNet->SetSockOpt(dwListen, WNET_OPT_ACCEPT_TIMEOUT, &dwTimeoutMs, &dwLength),
              WNET_OK);

    PeerConnection silent = PeerConnection::To(kPort);
    EXPECT_TRUE(WaitUntil([&] {
        // Each look at the silent peer brings another connection, so the time-out has to work
        // without a quiet moment on the listen.
        PeerConnection::To(kPort).Close();
        return silent.IsReadable();
    }));
    EXPECT_EQ(silent.ReadUntilClose(), "");
    EXPECT_TRUE(m_capture.WaitFor("Accept item timeout"));
    // Neither the silent connection nor the short-lived ones may reach the owner.
    EXPECT_TRUE(m_notified.All().empty());

    ASSERT_TRUE(patient.Send("late"));
    EXPECT_EQ(DataOf(NextTcp(NextAccepted(dwListen))), "late");
}

TEST_F(ListenTest, DataFollowedByAnImmediateCloseReachesTheOwnerAmongAbortedConnections) {
    constexpr int kRounds = 60;
    const uint32_t dwListen = Listen();
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE(i);
        // A reset and a plain close, both without data, come before the real connection in each
        // round. The count after the loop shows that they were not announced.
        PeerConnection::To(kPort).Reset();
        PeerConnection::To(kPort).Close();
        // Every other one takes several reads.
        const std::string data(i % 2 == 0 ? 1 : 20000, static_cast<char>('A' + i));
        // The last round's close may be the newest entry and carry the same socket id, as that id
        // is free again. Only a longer list shows that this round's close has come.
        const size_t nEarlier = m_notified.All().size();
        ConnectAndSend(data).Close();

        const uint32_t dwSock = NextAccepted(dwListen);
        ASSERT_NE(dwSock, 0U);
        // Reading starts after the close has been notified, so the data has to outlast the
        // connection.
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector all = m_notified.All();
            return all.size() > nEarlier &&
                   all.back() == Notification{WNET_EVENT_TCP_CLOSED, dwSock};
        }));
        ASSERT_EQ(DataUntilClosed(dwSock), data);
        ASSERT_EQ(m_pNet->CloseTcpSock(dwSock), WNET_OK);
    }
    EXPECT_EQ(m_notified.Count(WNET_EVENT_TCP_ACCEPT, dwListen), kRounds);
}

TEST_F(ListenTest, RemovalClosesOnlyTheConnectionsThatTheOwnerHasNotTaken) {
    const uint32_t dwListen = Listen();
    const uint32_t dwOther = Listen(kPort + 1);
    PeerConnection taken = ConnectAndSend("a");
    const uint32_t dwTaken = NextAccepted(dwListen);
    PeerConnection untaken = ConnectAndSend("b");
    PeerConnection pending = PeerConnection::To(kPort);
    PeerConnection elsewhere = PeerConnection::To(kPort + 1);
    // Two connections have sent data, but four must be accepted: removal would otherwise miss the
    // case of one that is accepted and still silent.
    ASSERT_TRUE(WaitForConfirmed(2) && m_capture.WaitFor("Start accept sock", 4));

    EXPECT_EQ(m_pNet->RemoveListen(dwListen), WNET_OK);
    EXPECT_EQ(untaken.ReadUntilClose(), "");
    EXPECT_EQ(pending.ReadUntilClose(), "");
    EXPECT_EQ(Logged(" failed,remoteip"), 0U) << "the close of a removal has no line of its own";
    // The owner has taken this socket, so it must go on working without its listen.
    EXPECT_EQ(m_pNet->SendTcpData(dwTaken, "c", 1), WNET_OK);
    EXPECT_EQ(taken.Read(1), "c");
    ASSERT_TRUE(elsewhere.Send("d"));
    EXPECT_NE(NextAccepted(dwOther), 0U);

    // The id and the port are free at once, and nothing is left in the queue.
    EXPECT_EQ(Listen(), dwListen);
    EXPECT_FALSE(PopTcp(dwListen));
}

TEST_F(ListenTest, AnUntakenAnnouncementDoesNotCloseTheNextUserOfItsSocketId) {
    constexpr uint32_t kSock = WNET_FIRST_TCP_SOCK;
    // With room for a single socket, the second connection is bound to get the id of the first.
    ASSERT_TRUE(Restart(1, 1));
    const uint32_t dwListen = Listen();
    const uint32_t dwOther = Listen(kPort + 1);
    const PeerConnection first = ConnectAndSend("a");
    ASSERT_TRUE(WaitForConfirmed(1));

    // The table is full.
    EXPECT_EQ(PeerConnection::To(kPort).ReadUntilClose(), "");
    EXPECT_TRUE(m_capture.WaitFor("CreateSock sock failed,remoteip = 127.0.0.1"));

    // Frees the id while the announcement that names it is still in the first listen's queue.
    ASSERT_EQ(m_pNet->CloseTcpSock(kSock), WNET_OK);
    PeerConnection second = ConnectAndSend("b", kPort + 1);
    ASSERT_EQ(NextAccepted(dwOther), kSock);
    // The removal meets the old announcement of kSock, which by now belongs to the connection on
    // the other port.
    ASSERT_EQ(m_pNet->RemoveListen(dwListen), WNET_OK);
    ASSERT_EQ(m_pNet->SendTcpData(kSock, "c", 1), WNET_OK);
    EXPECT_EQ(second.Read(1), "c");
}

// Each round leaves one peer open and closes another, then removes the listen at whatever stage
// they have reached. With only four sockets in the table, even a rare loss would soon use them up.
TEST_F(ListenTest, RemovalRacesWithArrivingConnectionsWithoutLosingASocket) {
    constexpr uint32_t kMaxSocks = 4;
    ASSERT_TRUE(Restart(kMaxSocks, 1));
    for (int i = 0; i < 100; ++i) {
        const uint32_t dwListen = Listen();
        const PeerConnection staying = ConnectAndSend("a");
        ConnectAndSend("b").Close();
        // Gives other threads a chance to run in every other round, which varies the moment of the
        // removal.
        if (i % 2 == 0) std::this_thread::yield();
        ASSERT_EQ(m_pNet->RemoveListen(dwListen), WNET_OK);
        for (uint32_t j = 0; j < kMaxSocks; ++j) {
            // A failed close means that the id is not in use. All four are tried, so a socket left
            // open by the removal is found in the same round.
            ASSERT_EQ(m_pNet->CloseTcpSock(WNET_FIRST_TCP_SOCK + j), WNET_ERR_FAIL);
        }
    }
}

TEST_F(ListenTest, HoldsSixtyThreeListensAndRefusesBadOnes) {
    EXPECT_EQ(Listen(0), 0U);
    EXPECT_EQ(m_pNet->AddListen(kLoopbackIP, kPort, nullptr), 0U);
    const PeerListener occupant;
    EXPECT_EQ(Listen(occupant.Port()), 0U);
    EXPECT_TRUE(m_capture.WaitFor(",bind failed,error = 10048."));
    // Three listens have been refused so far, but only one such line is logged.
    EXPECT_EQ(m_capture.Count("AddListen,"), 1U);

    for (uint16_t wId = 1; wId <= kMaxListens; ++wId) {
        // Ids are given out from 1 upwards, so the refused calls above have used none. The ports
        // are 7301 to 7363.
        ASSERT_EQ(Listen(kPort + wId), wId);
    }
    EXPECT_EQ(Listen(), 0U);
    // The listen with the highest id has to work too, not just be granted.
    const PeerConnection peer = ConnectAndSend("x", kPort + kMaxListens);
    EXPECT_NE(NextAccepted(kMaxListens), 0U);

    EXPECT_EQ(m_pNet->RemoveListen(5), WNET_OK);
    // Zero, an id just removed, the one after the last listen and the one before the first socket:
    // the edges of the valid range and a gap in it.
    for (const uint32_t dwId : {0U, 5U, kMaxListens + 1, WNET_FIRST_TCP_SOCK - 1}) {
        EXPECT_EQ(m_pNet->RemoveListen(dwId), WNET_ERR_FAIL) << dwId;
        EXPECT_FALSE(PopTcp(dwId)) << dwId;
    }
    // The other 62 are still held, so the freed id is the only one left.
    EXPECT_EQ(Listen(), 5U);
}

TEST_F(ListenTest, TakesItsOneOptionAndANewTarget) {
    const uint32_t dwListen = Listen();
    // In turn: a wrong length, an option that a listen does not have, and an id that is not in
    // use.
    const struct {
        uint32_t dwId;
        uint32_t dwOption;
        uint32_t dwLength;
    } refused[] = {{dwListen, WNET_OPT_ACCEPT_TIMEOUT, 8},
                   {dwListen, WNET_OPT_IDLE_TIMEOUT, 4},
                   {dwListen + 1, WNET_OPT_ACCEPT_TIMEOUT, 4}};
    uint32_t dwValue = 1;
    // Binding by value gives writable copies, whose addresses can be passed although the table is
    // const.
    for (auto [dwId, dwOption, dwLength] : refused) {
        EXPECT_EQ(m_pNet->SetSockOpt(dwId, dwOption, &dwValue, &dwLength), WNET_ERR_FAIL);
        EXPECT_EQ(m_pNet->GetSockOpt(dwId, dwOption, &dwValue, &dwLength), WNET_ERR_FAIL);
    }
    uint32_t dwLength = sizeof(dwValue);
    EXPECT_EQ(m_pNet->GetSockOpt(dwListen, WNET_OPT_ACCEPT_TIMEOUT, &dwValue, &dwLength), WNET_OK);
    // The refused calls offered 1, so reading 15000 also shows that they changed nothing.
    EXPECT_EQ(dwValue, 15000U);

    const PeerConnection first = ConnectAndSend("a");
    ASSERT_TRUE(WaitForConfirmed(1));
    const NotifyRecorder successor;
    EXPECT_EQ(m_pNet->SetSockNotify(dwListen, nullptr), WNET_ERR_FAIL);
    EXPECT_EQ(m_pNet->SetSockNotify(dwListen, successor.Info()), WNET_OK);
    // The first connection's notifications went to the old target and are not repeated to the new
    // one.
    EXPECT_TRUE(successor.All().empty());
    const PeerConnection second = ConnectAndSend("b");
    EXPECT_TRUE(WaitForConfirmed(2));
    // The accept and the data of the second connection.
    EXPECT_EQ(successor.All().size(), 2U);
    Stop();
}

}  // namespace
}  // namespace test
