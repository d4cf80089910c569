// What needs the test clock, a descriptor limit or this system's TCP.
#include <future>

#include "platform/linux/testclock.h"
#include "tests/support/sleepers.h"
#include "tests/wnetwork/tcpfixture.h"
#include "wnetwork/globalconfig.h"

namespace test {
namespace {

class TcpLinux : public TcpTest {
protected:
    // Lets time pass, a second for each look, until a socket's close has been notified that often.
    [[nodiscard]] bool PassTimeUntilClose(uint32_t dwSock, size_t nCount = 1) {
        return WaitUntil([&] {
            platform::AdvanceClock(1000);
            return m_notified.Count(WNET_EVENT_TCP_CLOSED, dwSock) >= nCount;
        });
    }

    bool WorkThreadSleeps() {
        constexpr std::string_view kLead = "Sock work thread ";
        for (const std::string& line : m_capture.Lines()) {
            const size_t nAt = line.find(kLead);
            if (nAt == std::string::npos) continue;
            return FallsAsleep(std::stoul(line.substr(nAt + kLead.size())), SleepsIn::kEpoll);
        }
        return false;
    }
};

TEST_F(TcpLinux, TheSweepClosesIdleSocketsButNotOneWithUnreadData) {
    Link never = Connect();
    Link paused = Connect();
    Link idle = Connect();
    m_pNet->PauseTcpRecv(paused.dwSock, TRUE);
    ASSERT_TRUE(paused.peer.Send(Stream(0, 20000)));
    SetOption(never.dwSock, WNET_OPT_IDLE_TIMEOUT, WNET_NO_TIMEOUT);
    SetOption(paused.dwSock, WNET_OPT_IDLE_TIMEOUT, 60000);
    SetOption(idle.dwSock, WNET_OPT_IDLE_TIMEOUT, 60000);
    const DWORD dwStart = timeGetTime();
    ASSERT_TRUE(idle.peer.Send("last"));
    ASSERT_EQ(Receive(idle.dwSock, 4), "last");

    ASSERT_TRUE(PassTimeUntilClose(idle.dwSock));
    EXPECT_GE(timeGetTime() - dwStart, 60000U);
    EXPECT_EQ(idle.peer.ReadUntilClose(), "");
    ExpectDataThenClose(idle.dwSock, "");
    EXPECT_EQ(Send(never.dwSock, "x"), WNET_OK);

    m_pNet->PauseTcpRecv(paused.dwSock, FALSE);
    ASSERT_TRUE(PassTimeUntilClose(paused.dwSock));
    ExpectDataThenClose(paused.dwSock, Stream(0, 20000));
}

TEST_F(TcpLinux, TheSweepRepeatsAFailedCloseNotificationButNotTheEvent) {
    Link link = Connect();
    SetOption(link.dwSock, WNET_OPT_IDLE_TIMEOUT, WNET_NO_TIMEOUT);
    m_notified.Refuse(true);
    link.peer.Close();
    ASSERT_TRUE(PassTimeUntilClose(link.dwSock, 3));
    EXPECT_EQ(TypeOf(PopTcp(link.dwSock)), WNET_EVENT_TCP_CLOSED);
    EXPECT_EQ(TypeOf(PopTcp(link.dwSock)), 0U);
}

TEST_F(TcpLinux, TheSweepAnnouncesAFullQueueOfWhichTheOwnerNeverHeard) {
    Link link = Connect();
    const std::string queued = QueueEvents(link, CTcpSock::kReadStopCount);
    ASSERT_TRUE(link.peer.Send("tail"));
    link.peer.Close();
    ASSERT_TRUE(WaitForHangUp(link.dwSock));
    EXPECT_TRUE(WaitUntil([&] {
        platform::AdvanceClock(1000);
        return m_notified.Count(WNET_EVENT_TCP_DATA, link.dwSock) > queued.size();
    }));
    ExpectDataThenClose(link.dwSock, queued + "tail");
}

TEST_F(TcpLinux, ASendWhoseRestCannotBeQueuedEndsTheConnection) {
    // The system takes only the first part, and the pool has no buffer as large as the rest.
    constexpr uint32_t kSmall = 4096;
    ASSERT_TRUE(
        WNET_NETWORK::CGlobalConfig::BufferPool()->Init(kSmall, CTcpSock::kRecvBufferSize, 1));
    platform::SetSocketOption(m_listener.Get(), platform::SocketOption::kReceiveBuffer, kSmall);
    Link link = Connect();
    SetOption(link.dwSock, WNET_OPT_SNDBUF, kSmall);

    const std::string data = Stream(0, WNET_MAX_TCP_SEND);
    EXPECT_EQ(Send(link.dwSock, data), WNET_ERR_NO_MEMORY);
    EXPECT_NE(Send(link.dwSock, "next"), WNET_OK);
    ExpectDataThenClose(link.dwSock, "");
    const std::string received = link.peer.ReadUntilClose().value_or("");
    EXPECT_TRUE(!received.empty() && data.starts_with(received));
}

TEST_F(TcpLinux, DataThatCameBeforeAResetSurvivesAFailedSend) {
    Link link = Connect();
    m_pNet->PauseTcpRecv(link.dwSock, TRUE);
    ASSERT_TRUE(link.peer.Send(Stream(0, 10000)));
    link.peer.Reset();
    ASSERT_TRUE(WaitForHangUp(link.dwSock));
    EXPECT_EQ(Send(link.dwSock, "x"), WNET_ERR_SOCKET);
    EXPECT_TRUE(WorkThreadSleeps());
    m_pNet->PauseTcpRecv(link.dwSock, FALSE);
    ExpectDataThenClose(link.dwSock, Stream(0, 10000));
    // The sender has heard of it; only the queue's failures are logged.
    EXPECT_EQ(Logged("sock send error"), 0U);
}

TEST_F(TcpLinux, AQueueThatCannotBeSentIsLoggedOnce) {
    constexpr uint32_t kSmall = 4096;
    constexpr int kMaxSends = 200;
    platform::SetSocketOption(m_listener.Get(), platform::SocketOption::kReceiveBuffer, kSmall);
    Link link = Connect();
    SetOption(link.dwSock, WNET_OPT_SNDBUF, kSmall);
    const std::string data = Stream(0, WNET_MAX_TCP_SEND);
    int nSends = 0;
    while (nSends < kMaxSends && Send(link.dwSock, data) == WNET_OK)
        ++nSends;
    ASSERT_EQ(Send(link.dwSock, data), WNET_ERR_BUFFER_FULL);

    link.peer.Reset();
    EXPECT_EQ(TypeOf(NextTcp(link.dwSock)), WNET_EVENT_TCP_CLOSED);
    EXPECT_EQ(Logged("sock send error,sock = "), 1U);
    EXPECT_EQ(Send(link.dwSock, data), WNET_ERR_NOT_CONNECTED);
}

TEST_F(TcpLinux, ASilentPeerTimesOutAndHoldsUpNobodyElse) {
    Link link = Connect();
    // A listener whose backlog is full does not answer.
    PeerListener silent;
    platform::testing::ShortenBacklog(silent.Get());
    const PeerConnection filler = PeerConnection::To(silent.Port());
    ASSERT_TRUE(silent.IsReadable(kPatienceMs));
    EXPECT_EQ(Create(silent.Port(), 50), 0U);
    EXPECT_TRUE(m_capture.WaitFor("result = 0."));

    auto blocked = std::async(std::launch::async, [this, wPort = silent.Port()] {
        return Create(wPort, WNET_NO_TIMEOUT);
    });
    EXPECT_TRUE(m_capture.WaitFor("start to create connecting sock", 3));
    EXPECT_EQ(m_pNet->CloseTcpSock(link.dwSock), WNET_OK);
    const PeerConnection accepted = silent.Accept();
    EXPECT_NE(blocked.get(), 0U);
}

TEST_F(TcpLinux, CreatesFailWhileThereAreNoDescriptors) {
    // Plenty at first: the sanitizer needs descriptors to check a type that is new to it.
    for (const size_t nSpare : {100, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(nSpare);
        ASSERT_TRUE(Restart(8, 1));
        ASSERT_TRUE(WaitForThePinger());
        PeerListener listener;
        std::vector<uint32_t> socks;
        {
            const platform::testing::DescriptorShortage shortage(nSpare);
            for (int i = 0; i < 20; ++i) {
                if (const uint32_t dwSock = Create(listener.Port(), 0)) socks.push_back(dwSock);
            }
            EXPECT_LE(socks.size(), nSpare);
            for (const uint32_t dwSock : socks) {
                ASSERT_EQ(TypeOf(NextTcp(dwSock)), WNET_EVENT_TCP_CONNECTED);
            }
        }
        // The failures have used up no id.
        for (size_t i = socks.size(); i < 8; ++i) {
            EXPECT_EQ(TypeOf(NextTcp(Create(listener.Port(), 0))), WNET_EVENT_TCP_CONNECTED);
        }
    }
}

}  // namespace
}  // namespace test
