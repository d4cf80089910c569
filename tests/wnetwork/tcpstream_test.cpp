// The bytes of one connection: none lost, none moved, and the close after the last of them.
#include <atomic>
#include <thread>

#include "tests/wnetwork/tcpfixture.h"

namespace test {
namespace {

class TcpStream : public TcpTest {
protected:
    static constexpr size_t kPiece = 50000;
    static constexpr size_t kMostBuffered = size_t{64} << 20;

    // Sends the stream until the socket refuses. Returns how much it took.
    size_t SendUntilRefused(uint32_t dwSock) {
        size_t nSent = 0;
        uint32_t dwResult = WNET_OK;
        while (nSent < kMostBuffered &&
               (dwResult = Send(dwSock, Stream(nSent, kPiece))) == WNET_OK) {
            nSent += kPiece;
        }
        EXPECT_EQ(dwResult, WNET_ERR_BUFFER_FULL);
        return nSent;
    }
};

TEST_F(TcpStream, ArrivesIntactAtAReceiverThatPausesAndFallsBehind) {
    // More than the event queue holds, however it is cut.
    const std::string data = Stream(0, size_t{3} * CTcpSock::kEventCapacity * 8192);
    Link link = Connect();
    m_notified.Refuse(true);
    std::jthread sender([&] {
        EXPECT_TRUE(link.peer.Send(data));
        link.peer.Close();
    });

    EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_DATA, link.dwSock, CTcpSock::kSendStopCount));
    m_notified.Refuse(false);
    std::string received;
    for (int nRound = 0; received.size() < data.size() / 2 && nRound < 1000; ++nRound) {
        m_pNet->PauseTcpRecv(link.dwSock, TRUE);
        received += DataOf(PopTcp(link.dwSock));
        m_pNet->PauseTcpRecv(link.dwSock, FALSE);
        received += Receive(link.dwSock, kPiece);
    }
    EXPECT_TRUE(data.starts_with(received));
    ExpectDataThenClose(link.dwSock, data.substr(received.size()));
}

TEST_F(TcpStream, CloseWaitsBehindDataThatAFullQueueHasNoRoomFor) {
    Link link = Connect();
    const std::string queued = QueueEvents(link, CTcpSock::kReadStopCount);
    const std::string unread = Stream(0, 30000);
    ASSERT_TRUE(link.peer.Send(unread));
    link.peer.Close();
    ASSERT_TRUE(WaitForHangUp(link.dwSock));
    ExpectDataThenClose(link.dwSock, queued + unread);
}

TEST_F(TcpStream, CloseOfAPausedSocketWaitsOnlyForUnreadData) {
    for (const size_t nSize : {0, 1, 8192, 30000}) {
        SCOPED_TRACE(nSize);
        Link link = Connect();
        ASSERT_EQ(m_pNet->PauseTcpRecv(link.dwSock, TRUE), WNET_OK);
        ASSERT_TRUE(link.peer.Send(Stream(0, nSize)));
        link.peer.Close();
        ASSERT_TRUE(WaitForHangUp(link.dwSock));
        if (nSize > 0) {
            EXPECT_EQ(TypeOf(PopTcp(link.dwSock)), 0U);
            ASSERT_EQ(m_pNet->PauseTcpRecv(link.dwSock, FALSE), WNET_OK);
        }
        ExpectDataThenClose(link.dwSock, Stream(0, nSize));
        EXPECT_EQ(Send(link.dwSock, "x"), WNET_ERR_NOT_CONNECTED);
    }
}

TEST_F(TcpStream, ACallbackMayTakeTheEventsOfAStalledSocket) {
    Link link = Connect();
    const std::string queued = QueueEvents(link, CTcpSock::kReadStopCount);
    ASSERT_TRUE(link.peer.Send("tail"));
    link.peer.Close();
    ASSERT_TRUE(WaitForHangUp(link.dwSock));

    struct Taker {
        IWNetwork* pNet;
        std::string data;
        std::atomic<bool> bClosed;
    } taker{m_pNet, {}, false};
    const NotifyCallback take = [](uintptr_t context, uint32_t, uint32_t dwId, uint32_t,
                                   uintptr_t) -> BOOL {
        auto& self = *reinterpret_cast<Taker*>(context);
        while (const Event event{self.pNet->PopupTcpMsg(dwId, 0)}) {
            self.data += DataOf(event);
            self.bClosed = TypeOf(event) == WNET_EVENT_TCP_CLOSED;
        }
        return TRUE;
    };
    const NotifyInfo notify{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(take),
                            reinterpret_cast<uintptr_t>(&taker)};
    EXPECT_EQ(m_pNet->SetSockNotify(link.dwSock, &notify), WNET_OK);
    EXPECT_TRUE(WaitUntil([&] { return taker.bClosed.load(); }));
    m_pNet->CloseTcpSock(link.dwSock);
    EXPECT_EQ(taker.data, queued + "tail");
}

TEST_F(TcpStream, ARefusedSendIsFollowedBySendCompleteOrTheClose) {
    Link link = Connect();
    const size_t nSent = SendUntilRefused(link.dwSock);
    EXPECT_EQ(m_pNet->SendTcpUrgentData(link.dwSock, "urgent", 6), WNET_OK);
    EXPECT_TRUE(link.peer.Read(nSent + 6) == Stream(0, nSent) + "urgent");
    EXPECT_EQ(TypeOf(NextTcp(link.dwSock)), WNET_EVENT_TCP_SEND_COMPLETE);
    EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_SEND_COMPLETE, link.dwSock));

    SendUntilRefused(link.dwSock);
    link.peer.Reset();
    Event event;
    while (TypeOf(event = NextTcp(link.dwSock)) == WNET_EVENT_TCP_SEND_COMPLETE) {
    }
    EXPECT_EQ(TypeOf(event), WNET_EVENT_TCP_CLOSED);
}

TEST_F(TcpStream, NoSendCompleteIsLostWhileTheQueueDrains) {
    constexpr size_t kTotal = 200 * kPiece;
    Link link = Connect();
    SetOption(link.dwSock, WNET_OPT_SEND_QUEUE_MAX, 0);
    SetOption(link.dwSock, WNET_OPT_SNDBUF, 0x10000);
    const std::string data = Stream(0, kTotal);
    std::jthread reader([&] { EXPECT_TRUE(link.peer.Read(kTotal) == data); });
    for (size_t nSent = 0; nSent < kTotal;) {
        const uint32_t dwResult = Send(link.dwSock, std::string_view(data).substr(nSent, kPiece));
        if (dwResult == WNET_OK) {
            nSent += kPiece;
            continue;
        }
        ASSERT_EQ(dwResult, WNET_ERR_BUFFER_FULL);
        ASSERT_EQ(TypeOf(NextTcp(link.dwSock)), WNET_EVENT_TCP_SEND_COMPLETE);
    }
}

TEST_F(TcpStream, DataHeldBackByUntakenEventsGoesOutWhenOneIsTaken) {
    Link link = Connect();
    QueueEvents(link, CTcpSock::kSendStopCount);
    SetOption(link.dwSock, WNET_OPT_SEND_QUEUE_MAX, 1);
    EXPECT_EQ(Send(link.dwSock, "held"), WNET_OK);
    EXPECT_EQ(Send(link.dwSock, "refused"), WNET_ERR_BUFFER_FULL);
    EXPECT_FALSE(link.peer.IsReadable());

    PopTcp(link.dwSock);
    EXPECT_EQ(link.peer.Read(4), "held");
    EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_SEND_COMPLETE, link.dwSock));
}

TEST_F(TcpStream, ConcurrentSendsStayWhole) {
    constexpr size_t kSendsEach = 40;
    constexpr std::string_view kSenders = "abc";
    Link link = Connect();
    SetOption(link.dwSock, WNET_OPT_SNDBUF, 0x10000);
    std::vector<std::jthread> senders;
    for (const char cSender : kSenders) {
        senders.emplace_back([&, piece = std::string(kPiece, cSender)] {
            for (size_t i = 0; i < kSendsEach; ++i) {
                EXPECT_EQ(m_pNet->SendTcpUrgentData(link.dwSock, piece.data(), kPiece), WNET_OK);
            }
        });
    }
    for (size_t i = 0; i < kSendsEach * kSenders.size(); ++i) {
        const std::string piece = link.peer.Read(kPiece);
        ASSERT_TRUE(piece == std::string(kPiece, piece[0])) << "piece " << i;
    }
}

}  // namespace
}  // namespace test
