/*
 * Runs UDP sockets over loopback: a test opens a socket on kLocal, lets m_peer send to it or read
 * from it, and takes what arrived with PopUdp or NextUdp. The notification comes when a datagram
 * is queued, and the event then stays in the socket's queue until it is popped, so tests wait for
 * the one before the other. Pacing and proxy settings act on sockets created after them, which
 * makes their order relative to Open matter. Flood replaces m_notified where the test has to act
 * inside the callback itself.
 */
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/wnetwork/udpfixture.h"

namespace test {
namespace {

TEST_F(UdpTest, DeliversDatagramsWithTheirAddresses) {
    const uint32_t dwSock = Open();
    ASSERT_TRUE(m_peer.Send("hello", kLocal));
    ASSERT_TRUE(m_notified.WaitFor(WNET_EVENT_UDP_DATA, dwSock));
    // The datagram is already queued when the user data is set, yet its event carries 77, so the
    // value is filled in when the event is popped.
    EXPECT_EQ(m_pNet->SetUdpUserData(dwSock, 77), WNET_OK);

    const Event event = PopUdp(dwSock);
    ASSERT_EQ(TypeOf(event), WNET_EVENT_UDP_DATA);
    EXPECT_EQ(DataOf(event), "hello");
    EXPECT_EQ(event->dwSock, dwSock);
    EXPECT_EQ(event->dwUserData, 77U);
    EXPECT_EQ((Endpoint{event->dwRemoteIP, event->wRemotePort}), m_peer.Local());
    EXPECT_EQ((Endpoint{event->dwLocalIP, event->wLocalPort}), kLocal);

    // Neither an empty datagram, nor one that is too long, nor a refusal ends the socket.
    EXPECT_EQ(Send(dwSock, "nobody", {kLoopbackIP, kPort + 1}), WNET_OK);
    // The 2049 bytes are one more than is accepted, so that datagram is dropped whole, and the
    // single byte after it proves that the socket still reads.
    for (const size_t nSize : {0, 2048, 2049, 1}) {
        ASSERT_TRUE(m_peer.Send(std::string(nSize, 'x'), kLocal));
    }
    for (const size_t nSize : {0, 2048, 1}) {
        const Event next = NextUdp(dwSock);
        EXPECT_EQ(TypeOf(next), WNET_EVENT_UDP_DATA);
        EXPECT_EQ(DataOf(next), std::string(nSize, 'x'));
    }

    WNET_STATISTICS tcp{};
    WNET_STATISTICS udp{};
    EXPECT_EQ(Send(0, "counted", kLocal), WNET_ERR_BAD_SOCK);
    ASSERT_EQ(m_pNet->GetStatistics(&tcp, &udp), WNET_OK);
    // Refused calls count as sends too: "nobody" and "counted" make 2 calls and 6 + 7 = 13 bytes.
    // Taken were 4 events with 5 + 0 + 2048 + 1 = 2054 bytes.
    EXPECT_EQ(
        (std::array{udp.dwSendCalls, udp.dwBytesSent, udp.dwDataEventsTaken, udp.dwBytesTaken}),
        (std::array{2U, 13U, 4U, 2054U}));
}

TEST_F(UdpTest, KeepsEverySendersOrderInEveryMode) {
    constexpr int kSenders = 4;
    constexpr int kEach = 250;
    platform::SetSocketOption(m_peer.Get(), platform::SocketOption::kReceiveBuffer, 0x100000);
    const Endpoint peer = m_peer.Local();
    for (const SendingMode& mode : kSendingModes) {
        SCOPED_TRACE(mode.pszName);
        const uint32_t dwSock = Open(mode);
        // Never more on the way than the peer's buffer holds.
        VIDIZAVO::WSemaphore room(0, INT32_MAX);
        // Declared after room, so the threads are joined before the semaphore they wait on is
        // destroyed, even when an ASSERT leaves the loop early.
        std::vector<std::jthread> senders;
        senders.reserve(kSenders);
        for (char nSender = 0; nSender < kSenders; ++nSender) {
            senders.emplace_back([&, nSender] {
                for (int i = 0; i < kEach && room.Wait(kPatienceMs) == WAIT_OBJECT_0; ++i) {
                    // The first byte is the sender's number and the rest its own counter: sender 2
                    // sends byte 2 with "0", then byte 2 with "1". Senders may interleave, so the
                    // reader keeps one expected counter for each.
                    EXPECT_EQ(Send(dwSock, nSender + std::to_string(i), peer), WNET_OK);
                }
            });
        }
        constexpr int kBurst = 200;
        std::array<int, kSenders> next{};
        for (int i = 0; i < kSenders * kEach; ++i) {
            // The next 200 permits are given once the previous 200 datagrams have been read, at i
            // = 0, 200, 400, 600 and 800, which covers the 1000 of a mode.
            if (i % kBurst == 0) room.Release(kBurst);
            const std::optional<std::string> data = m_peer.Read();
            ASSERT_TRUE(data) << "a datagram was left behind";
            EXPECT_EQ(data->substr(1), std::to_string(next.at(data->front())++));
        }
        EXPECT_EQ(m_pNet->CloseUdpSock(dwSock), WNET_OK);
    }
}

// Each datagram is queued just as the thread finishes with the one before.
TEST_F(UdpTest, TheSendThreadMissesNoWakeUp) {
    const uint32_t dwSock = Open(kLocal, TRUE);
    const Endpoint peer = m_peer.Local();
    for (int i = 0; i < 500; ++i) {
        // Nothing else is queued, as the previous datagram has been read, so each send has to wake
        // the thread anew. A lost wake-up would leave the datagram queued and the read without its
        // "x".
        ASSERT_EQ(Send(dwSock, "x", peer), WNET_OK);
        ASSERT_EQ(m_peer.Read(), "x");
    }
}

TEST_F(UdpTest, RefusesBadArguments) {
    const uint32_t dwSock = Open();
    const Endpoint peer = m_peer.Local();
    EXPECT_EQ(Open(), 0U) << "the port is taken";
    EXPECT_EQ(Open({kLoopbackIP, 0}), 0U);
    EXPECT_EQ(m_pNet->CreateUdpSock(kLoopbackIP, kPort + 1, FALSE, nullptr, 0), 0U);
    const WNET_PROXY_INFO proxy{WNET_PROXY_HTTP};
    // No socket can be created under an HTTP proxy, while the one opened before it goes on sending
    // straight to the peer below.
    m_pNet->SetProxy(&proxy);
    EXPECT_EQ(Open({kLoopbackIP, kPort + 1}), 0U);
    EXPECT_EQ(Logged("Create udp sock success"), 1U);

    EXPECT_EQ(m_pNet->SetUdpNotify(dwSock, nullptr), WNET_ERR_PARAM);
    EXPECT_EQ(m_pNet->SendUdpData(dwSock, nullptr, 1, peer.dwIP, peer.wPort), WNET_ERR_PARAM);
    EXPECT_EQ(m_pNet->SendUdpData(dwSock, "x", UINT32_MAX, peer.dwIP, peer.wPort), WNET_ERR_PARAM);
    EXPECT_EQ(Send(dwSock, "", peer), WNET_ERR_PARAM);
    EXPECT_EQ(Send(dwSock, "x", {0, peer.wPort}), WNET_ERR_PARAM);
    EXPECT_EQ(Send(dwSock, "x", {peer.dwIP, 0}), WNET_ERR_PARAM);
    const std::string largest(WNET_MAX_UDP_SEND, 'x');
    EXPECT_EQ(Send(dwSock, largest + 'x', peer), WNET_ERR_PARAM);
    EXPECT_EQ(Send(dwSock, largest, peer), WNET_OK);
    EXPECT_EQ(m_peer.Read(), largest);
}

TEST_F(UdpTest, GetsAndSetsOptions) {
    const uint32_t dwSock = Open();
    const struct {
        uint32_t dwOption, dwInitial, dwNew;
    } kOptions[] = {{WNET_OPT_SEND_QUEUE_MAX, 0x80000, 1000},
                    {WNET_OPT_MULTICAST_TTL, 64, 3},
                    {WNET_OPT_MULTICAST_LOOP, 0, 1},
                    {WNET_OPT_BROADCAST, 0, 1}};
    for (const auto& option : kOptions) {
        SCOPED_TRACE(option.dwOption);
        EXPECT_EQ(GetOption(dwSock, option.dwOption), option.dwInitial);
        EXPECT_EQ(SetOption(dwSock, option.dwOption, option.dwNew), WNET_OK);
        EXPECT_EQ(GetOption(dwSock, option.dwOption), option.dwNew);
    }
    for (const uint32_t dwOption : {WNET_OPT_SNDBUF, WNET_OPT_RCVBUF}) {
        EXPECT_EQ(SetOption(dwSock, dwOption, 0x8000), WNET_OK);
        // Linux itself reports twice the buffer size that was set, so getting 0x8000 back means
        // the doubling is hidden from the caller.
        EXPECT_EQ(GetOption(dwSock, dwOption), 0x8000U);
    }
    for (const uint32_t dwOption : {0x2001, 0x2002, 0x2006, 0x2009}) {
        EXPECT_EQ(SetOption(dwSock, dwOption, 1), WNET_ERR_NOT_SUPPORT);
    }

    uint32_t dwValue = 0;
    // Two bytes cannot hold the value, so the call fails but reports the 4 bytes it needs.
    uint32_t dwLength = 2;
    EXPECT_EQ(m_pNet->GetUdpSockOpt(dwSock, WNET_OPT_SEND_QUEUE_MAX, &dwValue, &dwLength),
              WNET_ERR_FAIL);
    EXPECT_EQ(dwLength, 4U);
    EXPECT_EQ(m_pNet->SetUdpSockOpt(dwSock, WNET_OPT_BROADCAST, &dwValue, nullptr), WNET_ERR_FAIL);
    EXPECT_EQ(m_pNet->SetUdpSockOpt(dwSock, WNET_OPT_BROADCAST, nullptr, &dwLength),
              WNET_ERR_SOCKET);

    m_pNet->SetPacedCtr(TRUE, 1'000'000);
    const uint32_t dwPaced = Open({kLoopbackIP, kPort + 1}, TRUE);
    // The small limit is accepted, but the paced socket keeps a floor, here 50000.
    EXPECT_EQ(SetOption(dwPaced, WNET_OPT_SEND_QUEUE_MAX, 1000), WNET_OK);
    EXPECT_EQ(GetOption(dwPaced, WNET_OPT_SEND_QUEUE_MAX), 50000U);
}

TEST_F(UdpTest, HandsOutIdsInTurn) {
    constexpr uint32_t kMaxSocks = 70;  // More than one work thread holds.
    ASSERT_TRUE(Restart(1, kMaxSocks));
    const auto local = [](uint32_t i) {
        return Endpoint{kLoopbackIP, static_cast<uint16_t>(kPort + i)};
    };
    // Socket n uses port 7100 + n. Id 2 is freed right after id 3 is given out, yet the next
    // socket gets 4: a freed id waits until the higher ones have had their turn.
    for (uint32_t dwSock = 1; dwSock <= kMaxSocks; ++dwSock) {
        ASSERT_EQ(Open(local(dwSock)), dwSock);
        if (dwSock == 3) m_pNet->CloseUdpSock(2);
    }
    EXPECT_EQ(m_pNet->CloseUdpSock(2), WNET_ERR_FAIL);
    EXPECT_EQ(m_pNet->CloseUdpSock(kMaxSocks + 1), WNET_ERR_BAD_SOCK);
    // Port 7101 belongs to socket 1, so this fails while 2 is the one free id. The next create
    // gets 2, and the one after it fails because all 70 ids are in use.
    EXPECT_EQ(Open(local(1)), 0U) << "a failed create gives its id back";
    EXPECT_EQ(Open(local(2)), 2U);
    EXPECT_EQ(Open(local(0)), 0U);

    for (uint32_t dwSock = 1; dwSock <= kMaxSocks; ++dwSock) {
        ASSERT_TRUE(m_peer.Send("x", local(dwSock)));
        ASSERT_TRUE(m_notified.WaitFor(WNET_EVENT_UDP_DATA, dwSock));
    }
    EXPECT_EQ(m_pNet->CloseUdpSock(5), WNET_OK);
    // 5 is the one free id, so the new socket must take it, and must not inherit the datagram
    // still queued when the old one closed.
    EXPECT_EQ(Open(local(5)), 5U);
    EXPECT_EQ(PopUdp(5), nullptr) << "the earlier socket's datagram";
}

TEST_F(UdpTest, PacesOnlyTheSocketsThatAreCreatedAfterwards) {
    const uint32_t dwUnpaced = Open();
    m_pNet->SetPacedCtr(TRUE, 8);
    const uint32_t dwPaced = Open({kLoopbackIP, kPort + 1});
    const Endpoint nobody{kLoopbackIP, kPort + 2};

    // One packet in every window is all that goes out, so the queue soon fills.
    SetOption(dwPaced, WNET_OPT_SEND_QUEUE_MAX, 0);
    // The same limit of 0 does not hold this socket back, as it was opened before pacing was
    // turned on.
    SetOption(dwUnpaced, WNET_OPT_SEND_QUEUE_MAX, 0);
    int nRefused = 0;
    for (int i = 0; i < 200; ++i) {
        nRefused += Send(dwPaced, "x", nobody) == WNET_ERR_BUFFER_FULL ? 1 : 0;
        ASSERT_EQ(Send(dwUnpaced, "x", nobody), WNET_OK);
    }
    EXPECT_GT(nRefused, 1);
    ASSERT_TRUE(m_capture.WaitFor("send buffer full"));

    // The queue cannot empty faster than two packets for every 2 ms window.
    constexpr int kCount = 40;
    SetOption(dwPaced, WNET_OPT_SEND_QUEUE_MAX, 1000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(Send(dwPaced, std::to_string(i), m_peer.Local()), WNET_OK);
    }
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(m_peer.Read(), std::to_string(i));
    }
    // 40 packets at two per 2 ms take about 40 ms; 4 ms of slack leave a bound of 36 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kCount - 4));

    m_pNet->CloseUdpSock(dwPaced);
    EXPECT_TRUE(m_capture.WaitFor("epoll send thread quited."));
    EXPECT_EQ(Logged("send buffer full"), 1U);
}

TEST_F(UdpTest, TakesEventsWhileTheObjectPassesToOtherIds) {
    ASSERT_TRUE(Restart(1, 3));
    // Asks for ids 1, 2 and 3 in turn while the loop below opens and closes sockets, so a pop can
    // meet an object that is just changing its id. What it gets must still carry the id it asked
    // for. The jthread's destructor requests the stop and joins.
    const std::jthread taker([this](const std::stop_token& stop) {
        for (uint32_t i = 0; !stop.stop_requested(); ++i) {
            const uint32_t dwSock = i % 3 + 1;
            const Event event = PopUdp(dwSock);
            EXPECT_TRUE(!event || event->dwSock == dwSock);
        }
    });
    // The pool begins to reuse objects after its first hundred.
    for (int i = 0; i < 150; ++i) {
        const uint32_t dwSock = Open();
        ASSERT_TRUE(m_peer.Send("x", kLocal));
        ASSERT_EQ(m_pNet->CloseUdpSock(dwSock), WNET_OK);
    }
}

// Answers every datagram with another, so that its socket is never found empty.
struct Flood {
    static constexpr int kLimit = 100'000;

    // Sends the next datagram before it returns, so the socket has more to read at once. The first
    // call also gives the other socket something to read; the flood then lasts until that one is
    // served or kLimit is reached.
    static BOOL OnData(uintptr_t context, uint32_t, uint32_t dwSock, uint32_t, uintptr_t) {
        auto* pThis = reinterpret_cast<Flood*>(context);
        const Event event(WNET_PopupUdpMsg(dwSock, 0));
        if (!event) return TRUE;
        const Endpoint local{event->dwLocalIP, event->wLocalPort};
        if (++pThis->nCount == 1) pThis->peer.Send("other", pThis->other);
        if (pThis->nCount < kLimit && !pThis->bOtherServed) pThis->peer.Send("x", local);
        return TRUE;
    }

    static BOOL OnOther(uintptr_t context, uint32_t, uint32_t, uint32_t, uintptr_t) {
        reinterpret_cast<Flood*>(context)->bOtherServed = true;
        return TRUE;
    }

    NotifyInfo To(NotifyCallback callback) {
        return {NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(callback),
                reinterpret_cast<uintptr_t>(this)};
    }

    // Has to stay the first member, because the test initialises it by position.
    Endpoint other;
    UdpPeer peer{};
    std::atomic<int> nCount = 0;
    std::atomic<bool> bOtherServed = false;
};

TEST_F(UdpTest, AFloodLeavesTimeForTheThreadsOtherSockets) {
    Flood flood{{kLoopbackIP, kPort + 1}};
    const NotifyInfo onData = flood.To(Flood::OnData);
    const NotifyInfo onOther = flood.To(Flood::OnOther);
    m_pNet->CreateUdpSock(kLoopbackIP, kPort, FALSE, &onData, 0);
    m_pNet->CreateUdpSock(kLoopbackIP, kPort + 1, FALSE, &onOther, 0);
    // EXPECT rather than ASSERT, since Stop has to run in any case: until then the library holds a
    // pointer to the local flood.
    EXPECT_TRUE(m_peer.Send("x", kLocal));
    EXPECT_TRUE(WaitUntil([&] { return flood.bOtherServed.load(); }));
    Stop();
    EXPECT_LT(flood.nCount, Flood::kLimit);
}

}  // namespace
}  // namespace test
