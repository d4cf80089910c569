#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/tcp/tcpiosock.h"
#include "wnetwork/udp/udpblocksock.h"
#include "wnetwork/udp/udpiosock.h"

namespace WNET_NETWORK {
namespace {

using test::DataOf;
using test::Event;
using test::kLoopbackIP;
using test::TypeOf;

constexpr uint32_t kId = 9;
constexpr Endpoint kLocal{kLoopbackIP, 21500};

std::string NumberedText(size_t nSize) {
    std::string text;
    for (int i = 0; text.size() < nSize; ++i) {
        text += std::to_string(i) + ' ';
    }
    text.resize(nSize);
    return text;
}

class SockVariantsTest : public test::NetworkTest {
protected:
    void TearDown() override {
        m_tcp.Close();
        m_udp.Close();
        m_pPort.reset();
        NetworkTest::TearDown();
    }

    void Drain() {
        while (const auto completion = m_pPort->Dequeue(0)) {
            DispatchCompletion(*completion);
        }
    }

    template <typename Condition>
    bool DrainUntil(Condition condition) {
        return test::WaitUntil([&] {
            Drain();
            return condition();
        });
    }

    template <typename Sock>
    Event NextEvent(Sock& sock) {
        Event event;
        DrainUntil([&] { return (event = Event(sock.PopupMsg(kId))) != nullptr; });
        return event;
    }

    void CreateUdp(CUdpSock& sock) {
        m_packets.SetBufferPool(CGlobalConfig::BufferPool());
        sock.SetSockId(kId);
        sock.SetAllocator(&m_packets, nullptr);
        ASSERT_EQ(sock.CreateSock(kLocal.dwIP, kLocal.wPort, TRUE, m_notified.Info(), 0), WNET_OK);
    }

    test::PeerConnection ConnectTcp(uint32_t dwTimeoutMs = test::kPatienceMs) {
        test::PeerListener listener;
        BOOL bUp = FALSE;
        m_tcp.Close();
        m_tcp.SetSockId(kId);
        m_tcp.SetCompletionPort(m_pPort.get());
        EXPECT_EQ(
            m_tcp.CreateSock(kLoopbackIP, listener.Port(), dwTimeoutMs, m_notified.Info(), 0, &bUp),
            WNET_OK);
        return listener.Accept();
    }

    std::string ReadTcpUntilClosed() {
        std::string data;
        Event event;
        while (TypeOf(event = NextEvent(m_tcp)) == WNET_EVENT_TCP_DATA) {
            data += DataOf(event);
        }
        EXPECT_EQ(TypeOf(event), WNET_EVENT_TCP_CLOSED);
        return data;
    }

    std::unique_ptr<platform::CompletionPort> m_pPort =
        std::make_unique<platform::CompletionPort>();
    CUdpPackAllocator m_packets;
    CUdpIOSock m_udp;
    CTcpIOSock m_tcp;
};

TEST_F(SockVariantsTest, BlockingUdpReceivesOnItsThreadAndSendsAtOnce) {
    // Relayed through the test's peer.
    struct RelayedSock : CUdpBlockSock {
        void UseRelay(Endpoint relay) {
            m_relay = {platform::UniqueSocket(platform::OpenSocket(platform::SocketType::kTcp)),
                       relay};
        }
    } sock;
    test::UdpPeer peer;
    const std::string text = NumberedText(WNET_MAX_UDP_SEND + 1);
    EXPECT_EQ(sock.SendData("x", 1, kLoopbackIP, peer.Port()), WNET_ERR_NO_ALLOCATOR);
    CreateUdp(sock);

    for (const char* pszText : {"first", "after a restart"}) {
        sock.StopRecv();
        ASSERT_TRUE(sock.StartRecv());
        peer.Send(pszText, kLocal);
        EXPECT_EQ(DataOf(NextEvent(sock)), pszText);
    }
    sock.StopRecv();
    EXPECT_EQ(Logged("thread quited"), 0U);

    EXPECT_EQ(sock.SendData(text.data(), text.size(), kLoopbackIP, peer.Port()), WNET_ERR_PARAM);
    EXPECT_EQ(sock.SendData("x", 1, VIDIZAVO::kBroadcastIP, peer.Port()), WNET_ERR_SOCKET);
    EXPECT_EQ(sock.SendData("direct", 6, kLoopbackIP, peer.Port()), WNET_OK);
    EXPECT_EQ(peer.Read(), "direct");
    sock.UseRelay(peer.Local());
    EXPECT_EQ(sock.SendData(text.data(), WNET_MAX_UDP_SEND, VIDIZAVO::MakeIP(10, 2, 3, 4), 0x506),
              WNET_OK);
    EXPECT_EQ(peer.Read(), std::string("\0\0\0\1\12\2\3\4\5\6", kRelayHeaderSize) +
                               text.substr(0, WNET_MAX_UDP_SEND));

    ASSERT_TRUE(sock.StartRecv());
    sock.Close();
    EXPECT_FALSE(sock.IsRunning());
}

TEST_F(SockVariantsTest, OverlappedUdpKeepsOrderAndOutlastsBadDatagrams) {
    EXPECT_EQ(m_udp.AttachCompletionPort(m_pPort.get()), WNET_ERR_NOT_INIT);
    CreateUdp(m_udp);
    EXPECT_EQ(m_udp.AttachCompletionPort(nullptr), WNET_ERR_FAIL);
    EXPECT_TRUE(m_udp.IsClosed());

    // The second life meets the completion that ended the first.
    for (int nLife = 0; nLife < 2; ++nLife) {
        CreateUdp(m_udp);
        ASSERT_EQ(m_udp.AttachCompletionPort(m_pPort.get()), WNET_OK);
        test::UdpPeer peer;
        m_udp.SendData("nobody listens", 14, kLoopbackIP, kLocal.wPort + 1);
        for (const char* pszText : {"1", "2", "3"}) {
            EXPECT_EQ(m_udp.SendData(pszText, 1, kLoopbackIP, peer.Port()), WNET_OK);
        }
        for (const char* pszText : {"1", "2", "3"}) {
            ASSERT_TRUE(DrainUntil([&] { return peer.IsReadable(); }));
            EXPECT_EQ(peer.Read(), pszText);
        }

        peer.Send(std::string(CUdpSock::kRecvBufferSize + 1, 'x'), kLocal);
        for (const char* pszText : {"", "hello"}) {
            peer.Send(pszText, kLocal);
            const Event event = NextEvent(m_udp);
            EXPECT_EQ(TypeOf(event), WNET_EVENT_UDP_DATA);
            EXPECT_EQ(DataOf(event), pszText);
        }
        m_udp.Close();
    }
}

TEST_F(SockVariantsTest, OverlappedTcpDeliversEverythingBeforeTheClose) {
    {
        SCOPED_TRACE("paused");
        auto peer = ConnectTcp();
        m_tcp.PauseRecv(TRUE);
        peer.Send("last words");
        peer.Close();
        const auto completion = m_pPort->Dequeue(test::kPatienceMs);
        ASSERT_TRUE(completion);
        DispatchCompletion(*completion);
        Drain();
        EXPECT_FALSE(Event(m_tcp.PopupMsg()));
        m_tcp.PauseRecv(FALSE);
        EXPECT_EQ(ReadTcpUntilClosed(), "last words");
    }
    {
        SCOPED_TRACE("full event queue");
        auto peer = ConnectTcp();
        const std::string text = NumberedText(2 * CTcpSock::kEventCapacity);
        size_t nSent = 0;
        // One event for each byte, up to the one that finds no room.
        while (nSent <= CTcpSock::kReadStopCount) {
            peer.Send(text.substr(nSent++, 1));
            const auto completion = m_pPort->Dequeue(test::kPatienceMs);
            ASSERT_TRUE(completion);
            DispatchCompletion(*completion);
        }
        peer.Send(text.substr(nSent));
        peer.Close();
        Drain();
        for (size_t i = 0; i < CTcpSock::kReadStopCount; ++i) {
            ASSERT_EQ(DataOf(Event(m_tcp.PopupMsg())), text.substr(i, 1));
        }
        EXPECT_EQ(ReadTcpUntilClosed(), text.substr(CTcpSock::kReadStopCount));
    }
    {
        SCOPED_TRACE("reset");
        ConnectTcp().Reset();
        EXPECT_EQ(ReadTcpUntilClosed(), "");
    }
}

TEST_F(SockVariantsTest, OverlappedTcpSendsAnIntactStreamUnderBackPressure) {
    auto peer = ConnectTcp();
    platform::SetSocketOption(m_tcp.GetSocket(), platform::SocketOption::kSendBuffer, 0x8000);
    const std::string text = NumberedText(16 * WNET_MAX_TCP_SEND);
    std::future<std::string> read;
    for (size_t nSent = 0; nSent < text.size();) {
        const uint32_t dwResult = m_tcp.SendData(&text[nSent], WNET_MAX_TCP_SEND, FALSE);
        if (dwResult == WNET_OK) {
            nSent += WNET_MAX_TCP_SEND;
            continue;
        }
        ASSERT_EQ(dwResult, WNET_ERR_BUFFER_FULL);
        Drain();
        if (!read.valid()) {
            read = std::async(std::launch::async, [&] { return peer.Read(text.size()); });
        }
        ASSERT_EQ(TypeOf(NextEvent(m_tcp)), WNET_EVENT_TCP_SEND_COMPLETE);
    }
    ASSERT_TRUE(read.valid());
    DrainUntil([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_TRUE(read.get() == text);
}

TEST_F(SockVariantsTest, OverlappedTcpStartsAfterAConnectOrAnAccept) {
    auto peer = ConnectTcp(0);
    m_tcp.OnCompleted(OverlappedTag::kSend, {});
    EXPECT_EQ(TypeOf(NextEvent(m_tcp)), WNET_EVENT_TCP_CONNECTED);
    peer.Send("connected");
    EXPECT_EQ(DataOf(NextEvent(m_tcp)), "connected");

    for (const bool bHasPort : {true, false}) {
        SCOPED_TRACE(bHasPort);
        m_tcp.Close();
        if (bHasPort) m_tcp.SetCompletionPort(m_pPort.get());
        const test::PeerListener listener;
        peer = test::PeerConnection::To(listener.Port());
        ASSERT_TRUE(listener.IsReadable(test::kPatienceMs));
        AcceptRecord record;
        record.sock = platform::Accept(listener.Get(), &record.remote);
        record.notify = record.listenThreadNotify = *m_notified.Info();
        ASSERT_EQ(m_tcp.AttachSock(&record), WNET_OK);
        peer.Send("accepted");
        peer.Close();
        EXPECT_EQ(ReadTcpUntilClosed(), bHasPort ? "accepted" : "");
    }
}

}  // namespace
}  // namespace WNET_NETWORK
