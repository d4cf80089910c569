// Connecting, accepting, ids, options and the work threads.
#include "wnetwork/tcp/tcpmanager.h"

#include <atomic>
#include <thread>

#include "baselib/popfilter.h"
#include "tests/wnetwork/tcpfixture.h"

namespace test {
namespace {

using TcpManager = TcpTest;
using WNET_NETWORK::CGlobalConfig;
using WNET_NETWORK::CSockWorkThread;

TEST_F(TcpManager, OnlyAConnectWithoutATimeOutIsReportedByAnEvent) {
    for (const uint32_t dwTimeoutMs : {0U, kPatienceMs, WNET_NO_TIMEOUT}) {
        SCOPED_TRACE(dwTimeoutMs);
        const uint32_t dwSock = Create(m_listener.Port(), dwTimeoutMs);
        PeerConnection peer = m_listener.Accept();
        ASSERT_TRUE(peer.Send("hello"));
        peer.Close();
        if (dwTimeoutMs == 0) {
            EXPECT_EQ(TypeOf(NextTcp(dwSock)), WNET_EVENT_TCP_CONNECTED);
        }
        EXPECT_EQ(m_pNet->SetTcpUserData(dwSock, 77), WNET_OK);
        const Event event = NextTcp(dwSock);
        ASSERT_EQ(DataOf(event), "hello");
        EXPECT_EQ(event->dwSock, dwSock);
        EXPECT_EQ(event->dwUserData, 77U);
        EXPECT_EQ((Endpoint{event->dwRemoteIP, event->wRemotePort}), m_listener.Local());
        EXPECT_EQ(event->dwLocalIP, kLoopbackIP);
        EXPECT_NE(event->wLocalPort, 0);
        ExpectDataThenClose(dwSock, "");
    }
}

TEST_F(TcpManager, ARefusedConnectFailsOnce) {
    const uint16_t wPort = m_listener.Port();
    EXPECT_EQ(m_pNet->CreateTcpSock(0, wPort, 0, m_notified.Info(), 0), 0U);
    EXPECT_EQ(m_pNet->CreateTcpSock(kLoopbackIP, wPort, 0, nullptr, 0), 0U);
    EXPECT_EQ(Create(0, 0), 0U);
    m_listener.Close();
    EXPECT_EQ(Create(wPort, kPatienceMs), 0U);
    EXPECT_EQ(Create(wPort, WNET_NO_TIMEOUT), 0U);

    const uint32_t dwSock = Create(wPort, 0);
    EXPECT_EQ(TypeOf(NextTcp(dwSock)), WNET_EVENT_TCP_CONNECT_FAILED);
    EXPECT_EQ(Send(dwSock, "x"), WNET_ERR_NOT_CONNECTED);
    EXPECT_EQ(TypeOf(PopTcp(dwSock)), 0U);
    EXPECT_EQ(m_pNet->CloseTcpSock(dwSock), WNET_OK);
    EXPECT_EQ(m_notified.All(),
              (std::vector<Notification>{{WNET_EVENT_TCP_CONNECT_FAILED, dwSock}}));
    // The connect's error is told once; a socket that never connected is not read.
    EXPECT_EQ(Logged("SockWorkThread::FD_CONNECT error,sock = " + std::to_string(dwSock) +
                     ",errorcode = 10061."),
              1U);
    EXPECT_EQ(Logged("sock recv error"), 0U);
}

TEST_F(TcpManager, OnlyTheLibrarysOwnThreadsTakeNothingButWhatTheyAreToldOf) {
    constexpr uint32_t kAnyReservedWord = 0x4D494E45;
    constexpr uintptr_t kMessage = 0x8000;
    Link link = Connect();
    ASSERT_TRUE(link.peer.Send("a"));
    ASSERT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_DATA, link.dwSock));
    {
        const VIDIZAVO::PopOnlyNotifiedEvents ours;
        EXPECT_EQ(TypeOf(PopTcp(link.dwSock)), 0U);
    }
    const NotifyInfo toThisThread{NOTIFY_MODE_THREAD_MESSAGE, GetCurrentThreadId(), kMessage};
    ASSERT_EQ(m_pNet->SetSockNotify(link.dwSock, &toThisThread), WNET_OK);
    {
        const VIDIZAVO::PopOnlyNotifiedEvents ours;
        EXPECT_EQ(DataOf(PopTcp(link.dwSock)), "a");
    }

    ASSERT_EQ(m_pNet->SetSockNotify(link.dwSock, m_notified.Info()), WNET_OK);
    ASSERT_TRUE(link.peer.Send("b"));
    ASSERT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_DATA, link.dwSock, 2));
    EXPECT_EQ(DataOf(Event(m_pNet->PopupTcpMsg(link.dwSock, kAnyReservedWord))), "b");
}

TEST_F(TcpManager, AnIdComesBackWithNothingOfItsLastConnection) {
    ASSERT_TRUE(Restart(2, 1));
    Link first = Connect();
    const Link second = Connect();
    EXPECT_EQ(first.dwSock, 256U);
    EXPECT_EQ(second.dwSock, 257U);
    EXPECT_EQ(Create(m_listener.Port(), 0), 0U);

    ASSERT_TRUE(first.peer.Send("old"));
    ASSERT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_DATA, 256));
    m_pNet->PauseTcpRecv(256, TRUE);
    EXPECT_EQ(m_pNet->CloseTcpSock(256), WNET_OK);
    EXPECT_EQ(first.peer.ReadUntilClose(), "");
    EXPECT_EQ(m_pNet->CloseTcpSock(256), WNET_ERR_FAIL);
    EXPECT_EQ(m_pNet->CloseTcpSock(255), WNET_ERR_BAD_SOCK);
    EXPECT_EQ(Send(258, "x"), WNET_ERR_BAD_SOCK);
    EXPECT_EQ(Create(0, 0), 0U);

    Link third = Connect();
    ASSERT_EQ(third.dwSock, 256U);
    ASSERT_TRUE(third.peer.Send("new"));
    EXPECT_EQ(Receive(256, 3), "new");
    Stop();
    EXPECT_EQ(third.peer.ReadUntilClose(), "");
    EXPECT_EQ(m_notified.Count(WNET_EVENT_TCP_CLOSED, 256), 0U);
}

TEST_F(TcpManager, ChecksSendsAndOptions) {
    Link link = Connect();
    EXPECT_EQ(Send(link.dwSock, ""), WNET_ERR_PARAM);
    EXPECT_EQ(Send(link.dwSock, Stream(0, WNET_MAX_TCP_SEND + 1)), WNET_ERR_PARAM);
    EXPECT_EQ(Send(link.dwSock, Stream(0, WNET_MAX_TCP_SEND)), WNET_OK);
    EXPECT_TRUE(link.peer.Read(WNET_MAX_TCP_SEND) == Stream(0, WNET_MAX_TCP_SEND));

    SetOption(link.dwSock, WNET_OPT_RCVBUF, 0x8000);
    const struct {
        uint32_t dwOption, dwLength, dwResult, dwValue;
    } cases[] = {
        {WNET_OPT_SEND_QUEUE_MAX, 8, WNET_OK, 0x40000},
        {WNET_OPT_SEND_QUEUE_MAX, 2, WNET_ERR_FAIL, 0},
        {WNET_OPT_IDLE_TIMEOUT, 4, WNET_OK, 900000},
        {WNET_OPT_RCVBUF, 4, WNET_OK, 0x8000},
        {WNET_OPT_RECV_BUFFER, 4, WNET_ERR_NOT_SUPPORT, 0},
        {WNET_OPT_BROADCAST, 4, WNET_ERR_NOT_SUPPORT, 0},
    };
    for (auto [dwOption, dwLength, dwResult, dwExpected] : cases) {
        SCOPED_TRACE(dwOption);
        uint32_t dwValue = 0;
        EXPECT_EQ(m_pNet->GetSockOpt(link.dwSock, dwOption, &dwValue, &dwLength), dwResult);
        EXPECT_EQ(dwValue, dwExpected);
        EXPECT_EQ(dwLength, 4U);
    }
}

TEST_F(TcpManager, ServesMoreSocketsThanOneThreadHolds) {
    std::vector<Link> links;
    for (uint32_t i = 0; i < 2 * CSockWorkThread::kSlots + 1; ++i) {
        links.push_back(Connect());
    }
    for (Link& link : links) {
        ASSERT_TRUE(link.peer.Send(std::to_string(link.dwSock)));
        link.peer.Close();
    }
    for (const Link& link : links) {
        ExpectDataThenClose(link.dwSock, std::to_string(link.dwSock));
    }
    EXPECT_TRUE(m_capture.WaitFor("Sock work thread", 3));
}

TEST_F(TcpManager, ASocketThatAlwaysHasDataLeavesTheOthersTheirTurn) {
    // Each notification is answered with a full read's worth, so the data never runs out.
    struct Flood {
        IWNetwork* pNet;
        std::atomic<PeerConnection*> pPeer;
        std::atomic<int> nRounds;
    } flood{m_pNet, nullptr, 0};
    const NotifyCallback refill = [](uintptr_t context, uint32_t, uint32_t dwId, uint32_t,
                                     uintptr_t) -> BOOL {
        constexpr int kMostRounds = 200000;
        auto& self = *reinterpret_cast<Flood*>(context);
        const Event event(self.pNet->PopupTcpMsg(dwId, 0));
        if (++self.nRounds < kMostRounds) self.pPeer.load()->Send(DataOf(event));
        return TRUE;
    };
    const NotifyInfo notify{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(refill),
                            reinterpret_cast<uintptr_t>(&flood)};
    Link busy = Connect(&notify);
    Link quiet = Connect();
    platform::SetSocketOption(busy.peer.Get(), platform::SocketOption::kNoDelay, 1);
    flood.pPeer = &busy.peer;
    busy.peer.Send(Stream(0, size_t{4} * CTcpSock::kRecvBufferSize));
    EXPECT_TRUE(WaitUntil([&] { return flood.nRounds > 100; }));

    quiet.peer.Send("x");
    EXPECT_EQ(Receive(quiet.dwSock, 1), "x");
    EXPECT_EQ(m_pNet->CloseTcpSock(quiet.dwSock), WNET_OK);
    const int nRounds = flood.nRounds;
    EXPECT_TRUE(WaitUntil([&] { return flood.nRounds > nRounds; })) << "only after the flood";
    m_pNet->CloseTcpSock(busy.dwSock);
}

TEST_F(TcpManager, AcceptedSocketsThatCloseAtOnceReachTheirOwnerWithDataAndClose) {
    constexpr uint16_t kPort = 7400;
    constexpr int kClients = 60;
    const uint32_t dwListen = m_pNet->AddListen(kLoopbackIP, kPort, m_notified.Info());
    for (int i = 0; i < kClients; ++i) {
        // Some have a single read's worth, so that the close falls on both sides of the
        // confirmation.
        const std::string data = Stream(i, i % 2 ? 1 : 30000);
        ASSERT_TRUE(PeerConnection::To(kPort).Send(data));
        const Event accepted = NextTcp(dwListen);
        ASSERT_EQ(TypeOf(accepted), WNET_EVENT_TCP_ACCEPT);
        ExpectDataThenClose(accepted->dwSock, data);
    }
}

TEST_F(TcpManager, StartNeedsAPoolAndRoom) {
    WNET_NETWORK::CEventTcpManager manager;
    EXPECT_EQ(manager.Start(nullptr, 10), WNET_ERR_PARAM);
    EXPECT_EQ(manager.Start(CGlobalConfig::BufferPool(), 0), WNET_ERR_PARAM);
    EXPECT_EQ(manager.CreateSock(kLoopbackIP, m_listener.Port(), 0, m_notified.Info(), 0), 0U);
    EXPECT_EQ(manager.CloseSock(WNET_FIRST_TCP_SOCK), WNET_ERR_FAIL);
}

}  // namespace
}  // namespace test
