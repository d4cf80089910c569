#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/testclock.h"
#include "platform/testing.h"
#include "tests/wnetwork/listenfixture.h"

namespace test {
namespace {

using namespace std::chrono_literals;

class ListenLinuxTest : public ListenTest {
protected:
    // A thread that spins uses the whole of the time that is measured.
    static void ExpectIdle() {
        const auto before = platform::testing::ProcessCpuTime();
        std::this_thread::sleep_for(400ms);
        EXPECT_LT(platform::testing::ProcessCpuTime() - before, 100ms);
    }

    // Lets the test clock run on in steps until the notification has been made that often.
    [[nodiscard]] bool AdvanceUntil(uint32_t nEventType, uint32_t dwId, size_t nCount) const {
        return WaitUntil([&] {
            platform::AdvanceClock(100);
            return m_notified.Count(nEventType, dwId) >= nCount;
        });
    }

    platform::Socket ListeningHandle() const {
        const std::string label = ",socket = ";
        EXPECT_TRUE(m_capture.WaitFor(label));
        for (const std::string& line : m_capture.Lines()) {
            const size_t nAt = line.find(label);
            if (nAt != std::string::npos) return std::stoi(line.substr(nAt + label.size()));
        }
        return platform::kInvalidSocket;
    }
};

TEST_F(ListenLinuxTest, RepeatsFailedNotificationsAndKeepsTheDataOfAConnectionThatClosed) {
    constexpr uint32_t kSock = WNET_FIRST_TCP_SOCK;
    ASSERT_TRUE(Restart(1, 1));
    m_notified.Refuse(true);
    // The confirmation is held up until the peer's close has arrived.
    const auto isClosed = [this] {
        return m_pNet->SendTcpData(kSock, nullptr, 0) != WNET_ERR_PARAM;
    };
    std::atomic<bool> bAnnouncing = false;
    std::atomic<bool> bClosed = false;
    const auto holdUp = [&](uint32_t /*dwListen*/) {
        bAnnouncing = true;
        WaitUntil([&] { return bClosed.load(); });
    };
    const AcceptHook hook{holdUp, m_notified.Info()};
    const uint32_t dwListen = m_pNet->AddListen(kLoopbackIP, kPort, &hook.info);
    ConnectAndSend("last words").Close();
    EXPECT_TRUE(WaitUntil([&] { return bAnnouncing && isClosed(); }));
    bClosed = true;

    EXPECT_TRUE(AdvanceUntil(WNET_EVENT_TCP_ACCEPT, dwListen, 2));
    m_notified.Refuse(false);
    EXPECT_TRUE(AdvanceUntil(WNET_EVENT_TCP_CLOSED, kSock, 1));
    const std::vector all = m_notified.All();
    const std::vector<Notification> delivered = {{WNET_EVENT_TCP_ACCEPT, dwListen},
                                                 {WNET_EVENT_TCP_DATA, kSock},
                                                 {WNET_EVENT_TCP_CLOSED, kSock}};
    EXPECT_TRUE(std::search(all.begin(), all.end(), delivered.begin(), delivered.end()) !=
                all.end());
    EXPECT_EQ(NextAccepted(dwListen), kSock);
    EXPECT_FALSE(PopTcp(dwListen));
    EXPECT_EQ(DataUntilClosed(kSock), "last words");
    Stop();
}

TEST_F(ListenLinuxTest, ReportsAFailedListenUntilTheOwnerHasHeard) {
    const uint32_t dwListen = Listen();
    m_notified.Refuse(true);
    platform::Shutdown(ListeningHandle());
    const Event event = NextTcp(dwListen);
    ASSERT_EQ(TypeOf(event), WNET_EVENT_LISTEN_ERROR);
    EXPECT_EQ(event->dwSock, ListeningHandle());
    EXPECT_EQ(event->wLocalPort, kPort);
    ExpectIdle();

    ASSERT_TRUE(AdvanceUntil(WNET_EVENT_LISTEN_ERROR, dwListen, 2));
    EXPECT_EQ(m_pNet->RemoveListen(dwListen), WNET_OK);
    ASSERT_EQ(Listen(), dwListen);
    const PeerConnection peer = ConnectAndSend("x");
    EXPECT_NE(NextAccepted(dwListen), 0U);
}

TEST_F(ListenLinuxTest, AFullQueueOfAnnouncementsStillLetsConnectionsThrough) {
    constexpr size_t kQueueCapacity = 1000;
    constexpr size_t kConnections = kQueueCapacity + 2;
    platform::testing::RaiseDescriptorLimit();
    ASSERT_TRUE(Restart(kConnections, 1));
    const uint32_t dwListen = Listen();
    std::vector<PeerConnection> peers;
    for (size_t i = 0; i < kQueueCapacity; ++i)
        peers.push_back(ConnectAndSend("x"));
    ASSERT_TRUE(WaitForConfirmed(kQueueCapacity));
    EXPECT_EQ(Logged("Accept MsgQueue IsFull()."), 0U);
    // The passes that accept these find the queue full, and nudge the owner.
    for (size_t i = kQueueCapacity; i < kConnections; ++i) {
        peers.push_back(ConnectAndSend("x"));
        ASSERT_TRUE(WaitForConfirmed(i + 1));
        EXPECT_GE(Logged("Accept MsgQueue IsFull()."), i + 1 - kQueueCapacity);
    }
    EXPECT_GT(m_notified.Count(WNET_EVENT_TCP_ACCEPT, dwListen), kConnections);

    std::vector<bool> announced(kConnections);
    for (size_t i = 0; i < kQueueCapacity; ++i) {
        const uint32_t dwSock = NextAccepted(dwListen);
        ASSERT_GE(dwSock, WNET_FIRST_TCP_SOCK);
        announced.at(dwSock - WNET_FIRST_TCP_SOCK) = true;
    }
    EXPECT_FALSE(PopTcp(dwListen));
    // Those that found no room are known by their data alone.
    for (uint32_t i = 0; i < kConnections; ++i) {
        if (announced[i]) continue;
        const uint32_t dwSock = WNET_FIRST_TCP_SOCK + i;
        EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_DATA, dwSock));
        EXPECT_EQ(DataOf(PopTcp(dwSock)), "x");
    }
    EXPECT_EQ(std::ranges::count(announced, false), kConnections - kQueueCapacity);
}

TEST_F(ListenLinuxTest, AFullQueueIsToldOfOncePerConnectionNotOncePerLook) {
    constexpr size_t kQueueCapacity = 1000;
    constexpr int kTries = 5;
    constexpr char kFull[] = "Accept MsgQueue IsFull().";
    platform::testing::RaiseDescriptorLimit();
    ASSERT_TRUE(Restart(kQueueCapacity + kTries, 1));
    const uint32_t dwListen = Listen();
    const platform::Socket listener = ListeningHandle();
    std::vector<PeerConnection> peers;
    for (size_t i = 0; i < kQueueCapacity; ++i)
        peers.push_back(ConnectAndSend("x"));
    ASSERT_TRUE(WaitForConfirmed(kQueueCapacity));

    // The owner, nudged by the pass that the next connection starts, takes that connection
    // itself: so the system has told of a connection that the pass then does not find. A pass
    // that has found it first makes another try.
    std::atomic<bool> bTake = false;
    std::atomic<platform::Socket> taken = platform::kInvalidSocket;
    const AcceptHook hook{[&](uint32_t /*dwListen*/) {
                              if (bTake.exchange(false))
                                  taken = platform::Accept(listener, nullptr);
                          },
                          m_notified.Info()};
    ASSERT_EQ(m_pNet->SetSockNotify(dwListen, &hook.info), WNET_OK);
    for (int i = 0; i < kTries && taken == platform::kInvalidSocket; ++i) {
        bTake = true;
        peers.push_back(PeerConnection::To(kPort));
        ASSERT_TRUE(WaitUntil([&] { return !bTake; }));
    }
    ASSERT_NE(taken, platform::kInvalidSocket);
    const platform::UniqueSocket stolen(taken);
    const size_t nLines = Logged(kFull);
    const size_t nNudges = m_notified.Count(WNET_EVENT_TCP_ACCEPT, dwListen);
    // The listen is looked at again in every round until a connection comes.
    ExpectIdle();
    EXPECT_EQ(Logged(kFull), nLines);
    EXPECT_EQ(m_notified.Count(WNET_EVENT_TCP_ACCEPT, dwListen), nNudges);

    peers.push_back(ConnectAndSend("x"));
    ASSERT_TRUE(WaitForConfirmed(kQueueCapacity + 1));
    EXPECT_GT(Logged(kFull), nLines);
    EXPECT_GT(m_notified.Count(WNET_EVENT_TCP_ACCEPT, dwListen), nNudges);
}

TEST_F(ListenLinuxTest, LooksForConnectionsOnAListenThatHasBeenQuietForThirtySeconds) {
    constexpr uint32_t kIdleMs = 30000;
    const DWORD dwStart = timeGetTime();
    const uint32_t dwListen = Listen();
    // Connections that arrive now are not announced by the system.
    ASSERT_TRUE(platform::EventSelect(ListeningHandle(), nullptr, 0));
    const PeerConnection peer = ConnectAndSend("x");
    ASSERT_TRUE(AdvanceUntil(WNET_EVENT_TCP_ACCEPT, dwListen, 1));
    EXPECT_GT(timeGetTime() - dwStart, kIdleMs);
    EXPECT_EQ(Logged("Detected unaccept socket count = 1 ."), 1U);
    const uint32_t dwSock = NextAccepted(dwListen);
    EXPECT_EQ(DataOf(NextTcp(dwSock)), "x");
}

TEST_F(ListenLinuxTest, OutlastsAShortageOfDescriptorsWithoutSpinning) {
    const uint32_t dwListen = Listen();
    const auto deliver = [&](PeerConnection& peer) {
        const uint32_t dwSock = NextAccepted(dwListen);
        peer.Close();
        EXPECT_EQ(DataUntilClosed(dwSock), "x");
    };
    // A thread opens what its waits on sockets need at its first such wait, and gives it back
    // when it cannot have all of it: to a create that the shortage should refuse. An answered ping
    // and an accepted connection show that the pinger and the listen thread are past that.
    ASSERT_TRUE(WaitForThePinger());
    {
        PeerConnection peer(platform::OpenSocket(platform::SocketType::kTcp));
        ASSERT_TRUE(platform::Connect(peer.Get(), {kLoopbackIP, kPort}) && peer.Send("x"));
        deliver(peer);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PeerConnection peer(platform::OpenSocket(platform::SocketType::kTcp));
        {
            const platform::testing::DescriptorShortage shortage;
            EXPECT_EQ(Listen(kPort + 1), 0U);
            ASSERT_TRUE(platform::Connect(peer.Get(), {kLoopbackIP, kPort}) && peer.Send("x"));
            ExpectIdle();
            EXPECT_FALSE(PopTcp(dwListen));
        }
        deliver(peer);
    }
    EXPECT_TRUE(m_capture.WaitFor(",socket failed,error = 10024.", 2));
}

}  // namespace
}  // namespace test
