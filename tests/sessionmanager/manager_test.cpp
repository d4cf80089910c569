// The manager as the host sees it: ids, creating and closing, shared sockets, stopping.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sessionmanager/manager/sessionids.h"
#include "sessionmanager/manager/udpacceptitems.h"
#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace test;

HRESULT Restart(SessionHost& host) {
    host->Stop();
    return host->Start(host.GetFramework().Query<IUnknown>(IID_IUnknown).Get(), TRUE);
}

void ExpectUnknown(SessionHost& host, uint16_t wID) {
    uint32_t dwValue = 1;
    uint32_t dwLength = sizeof(dwValue);
    const void* pPiece = &dwValue;
    EXPECT_EQ(host.Send(wID, "x"), E_FAIL);
    EXPECT_EQ(host->SendSessionDataV(wID, &pPiece, &dwLength, 1), E_FAIL);
    EXPECT_FALSE(host.Info(wID));
    EXPECT_EQ(host->SetSessionNotify(wID, host.Notified().Target()), E_FAIL);
    EXPECT_EQ(host->SetSessionValues(wID, 1, 2), E_FAIL);
    EXPECT_EQ(host->SetSessionTimeout(wID, 1), E_FAIL);
    EXPECT_EQ(host.SetOption(wID, SESSION_OPT_RECONNECT, 0), E_FAIL);
    EXPECT_EQ(host->GetSessionOption(wID, SESSION_OPT_RECONNECT, &dwValue, &dwLength), E_FAIL);
    EXPECT_FALSE(host.TakeEvent(wID));
    EXPECT_EQ(host->CloseSession(wID), S_OK);
}

TEST(SessionIds, GoOutInTurnUntilNoneIsLeft) {
    SessionIds ids(65533);
    EXPECT_EQ(ids.AllocSessionId(), 65535);
    EXPECT_EQ(ids.AllocSessionId(), 1);
    ids.FreeSessionId(1);
    for (uint32_t dwID = 2; dwID < 65535; ++dwID) {
        ASSERT_EQ(ids.AllocSessionId(), dwID);
    }
    EXPECT_EQ(ids.AllocSessionId(), 1);
    ids.FreeSessionId(0);
    EXPECT_EQ(ids.AllocSessionId(), 0);

    UdpAcceptItems items(&ids);
    EXPECT_EQ(items.Admit({}), 0);
    ids.FreeSessionId(77);
    ids.FreeSessionId(77);
    EXPECT_EQ(items.Admit({}), 77);
    EXPECT_EQ(ids.AllocSessionId(), 0);
}

TEST(SessionManager, RefusesBadArguments) {
    SessionHost host;
    const std::string link = LinkTo("TCP");
    EXPECT_EQ(host.Create(link, 3), 0);
    EXPECT_EQ(host.Log().Count("Type is invalid!"), 1U);
    EXPECT_EQ(host->CreateSession(nullptr, 0, kAppID, host.Notified().Target()), 0);
    EXPECT_EQ(host->CreateSession(link.c_str(), 0, kAppID, nullptr), 0);
    EXPECT_EQ(host->RemoveUdpListen(99), E_INVALIDARG);
    SessionManagerParam param{};
    EXPECT_EQ(host->SetSessionManagerParam(2, &param), E_INVALIDARG);
    EXPECT_EQ(host->GetSessionManagerParam(2, &param), E_INVALIDARG);
    EXPECT_EQ(host->SetSessionManagerParam(SESSION_MANAGER_PARAM_SHARED_UDP, nullptr), E_POINTER);
    ExpectUnknown(host, 0);

    ASSERT_TRUE(host.Serve());
    PeerConnection peer = PeerConnection::To(kSessionPort);
    const uint16_t wID = HandshakeAsClient(peer, kAppID, SESSION_TYPE_UNSEQUENCED);
    ASSERT_EQ(host.NextAccepted(), wID);
    // Cut to 16 bits, the count would send the first piece alone.
    const std::vector<const void*> many(0x10001, "m");
    const std::vector<uint32_t> ones(many.size(), 1);
    EXPECT_EQ(host->SendSessionDataV(wID, many.data(), ones.data(), 0x10001), E_INVALIDARG);
    EXPECT_EQ(host->SendSessionDataV(wID, nullptr, ones.data(), 1), E_POINTER);
    EXPECT_EQ(host->SendSessionDataV(wID, many.data(), nullptr, 1), E_POINTER);
    EXPECT_EQ(host->SendSessionBuffer(wID, nullptr, 1), E_POINTER);
    const void* const pieces[] = {"ab", nullptr, "c"};
    const uint32_t kLengths[] = {2, 0, 1};
    EXPECT_EQ(host->SendSessionDataV(wID, pieces, ones.data(), 3), E_POINTER);
    EXPECT_EQ(host->SendSessionDataV(wID, pieces, kLengths, 3), S_OK);
    EXPECT_EQ(ReadPacket(peer), wire::Data(kPeerID, "abc"));

    host->CloseSession(wID);
    ExpectUnknown(host, wID);
}

TEST(SessionManager, ReadsTheKeysWhenTheyAreFirstNeeded) {
    SessionHost host;
    const auto pConfig = host.GetFramework().Query<IConfigCenter>(IID_IConfigCenter);
    const auto tryWithKey = [&](const char* pszKey, uint16_t wAppID) {
        pConfig->Set("SessionXorKey", pszKey);
        const bool bCreated = host.Create("") != 0;
        EXPECT_EQ(host->RegisterApplication(wAppID, host.Notified().Target(), 0),
                  bCreated ? S_OK : E_FAIL);
        return bCreated;
    };
    EXPECT_FALSE(tryWithKey("malformed", 1));
    EXPECT_TRUE(tryWithKey("01020304", 2));
    EXPECT_TRUE(tryWithKey("malformed", 3));
    ASSERT_EQ(Restart(host), S_OK);
    EXPECT_FALSE(tryWithKey("malformed", 4));
}

// Takes each event as soon as it is told of it.
struct EagerApplication {
    static BOOL OnNotify(uintptr_t context, uint32_t, uint32_t dwId, uint32_t, uintptr_t) {
        auto& app = *reinterpret_cast<EagerApplication*>(context);
        const SessionEvent pEvent = app.host.TakeEvent(static_cast<uint16_t>(dwId));
        ++(pEvent && pEvent->wSessionID == dwId ? app.nTaken : app.nMissed);
        return TRUE;
    }

    uint16_t Create(const std::string& link, uint32_t dwType) {
        const NotifyInfo notify{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify),
                                reinterpret_cast<uintptr_t>(this)};
        return host->CreateSession(link.c_str(), dwType, kAppID, &notify);
    }

    std::atomic<int> nTaken = 0;
    std::atomic<int> nMissed = 0;
    SessionHost host{SessionHost::Role::kClient};
};

TEST(SessionManager, KeepsEachQueueWithItsSessionFromTheFirstEventToTheClose) {
    // More than a block of the pool, so that queues pass to other sessions.
    constexpr int kSessions = 120;
    EagerApplication app;
    ASSERT_TRUE(app.host.Serve());
    for (int i = 0; i < kSessions; ++i) {
        // A link without an address fails at once.
        const uint16_t wID = app.Create("", SESSION_TYPE_RELIABLE);
        ASSERT_TRUE(WaitUntil([&] { return app.nTaken + app.nMissed > i; }));
        app.host->CloseSession(wID);
    }
    EXPECT_EQ(app.nTaken, kSessions);

    for (int i = 0; i < kSessions; ++i) {
        const uint16_t wID = app.Create(LinkTo(i % 2 ? "TCP" : "UDP"), SESSION_TYPE_UNSEQUENCED);
        ASSERT_NE(wID, 0);
        app.host->CloseSession(wID);
    }
    app.host->Stop();
    EXPECT_EQ(app.nMissed, 0);
}

// Stays in its callback until it is given a session, and then sends on that.
struct TimedSender final : IWTimer {
    HRESULT OnTimer(uint32_t /*dwTimerId*/) override {
        bCalled = true;
        if (WaitUntil([this] { return wID != 0; })) bSent = host.Send(wID, "tick") == S_OK;
        return S_OK;
    }

    std::atomic<bool> bCalled = false;
    std::atomic<uint16_t> wID = 0;
    std::atomic<bool> bSent = false;
    SessionHost host;
};

TEST(SessionManager, ATimerCallbackHoldsUpItsOwnTimerButNoSession) {
    TimedSender app;
    ASSERT_TRUE(app.host.Serve());
    std::shared_ptr<IPvTimer> pTimer;
    app.host.GetFramework().Query<IPvTimerManager>(IID_IPvTimerManager)->MallocTimer(pTimer);
    const PvTimerNotify notify{NOTIFY_MODE_INTERFACE,
                               reinterpret_cast<uintptr_t>(static_cast<IWTimer*>(&app))};
    ASSERT_TRUE(pTimer->Start(FALSE, 0, &notify));
    ASSERT_TRUE(WaitUntil([&] { return app.bCalled.load(); }));

    // The session takes and starts its timers under the lock that the send needs.
    PeerConnection peer = PeerConnection::To(kSessionPort);
    ASSERT_NE(HandshakeAsClient(peer, kAppID, SESSION_TYPE_UNSEQUENCED), 0);
    app.wID = app.host.NextAccepted();
    pTimer.reset();
    ASSERT_TRUE(app.bSent);
    EXPECT_EQ(ReadPacket(peer), wire::Data(kPeerID, "tick"));
}

// The local port from which a new session reaches the server, or 0.
uint16_t PortOfSessionTo(SessionHost& host, UdpPeer& server, uint32_t dwListen = 0) {
    const uint16_t wID = host->CreateSessionWithListen(LinkTo("UDP", server.Port()).c_str(), 1,
                                                       kAppID, host.Notified().Target(), dwListen);
    Endpoint client;
    // An earlier session's request may have been repeated.
    for (uint16_t wAnswered = 1; wAnswered != 0;) {
        wAnswered = HandshakeAsServer(server, &client);
        if (wAnswered == wID && host.NextEventType(wID) == SESSION_EVENT_CREATED) {
            server.Send(wire::Data(wID, "hello"), client);
            return host.NextData(wID) == "hello" ? client.wPort : 0;
        }
    }
    return 0;
}

TEST(SharedUdpSockets, ServeOneServerEachFromTheRangeOrFromTheSystem) {
    SessionHost host;
    const UdpPeer occupant(5000, VIDIZAVO::kAnyIP);
    const struct {
        SessionManagerParam param;
        uint16_t wPort;  // 0 for the system's choice
    } kCases[] = {
        {{TRUE, 0, 0}, 0},       {{TRUE, 5000, 5002}, 5001},    {{TRUE, 5000, 5002}, 5002},
        {{TRUE, 5000, 5002}, 0}, {{TRUE, 65535, 65535}, 65535}, {{TRUE, 65535, 65535}, 0},
        {{TRUE, 6001, 6000}, 0},
    };
    std::array<UdpPeer, std::size(kCases)> servers;
    size_t nBySystem = 0;
    for (size_t i = 0; i < servers.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(host->SetSessionManagerParam(1, &kCases[i].param), S_OK);
        const uint16_t wPort = PortOfSessionTo(host, servers[i]);
        ASSERT_NE(wPort, 0);
        EXPECT_EQ(PortOfSessionTo(host, servers[i]), wPort);
        if (kCases[i].wPort != 0) {
            EXPECT_EQ(wPort, kCases[i].wPort);
        } else {
            EXPECT_TRUE(host.Log().WaitFor("localPort:0, createPos:3", ++nBySystem));
        }
    }
    SessionManagerParam param{};
    EXPECT_EQ(host->GetSessionManagerParam(1, &param), S_OK);
    EXPECT_TRUE(param.bUseMapedUdpSocket && param.wFirstPort == 6001 && param.wLastPort == 6000);
}

TEST(SharedUdpSockets, CarryThePingsThatOrderALink) {
    SessionHost host;
    const SessionManagerParam param{TRUE, 0, 0};
    ASSERT_EQ(host->SetSessionManagerParam(1, &param), S_OK);
    ASSERT_TRUE(host.Serve());
    ServerAddr* pList = nullptr;
    const std::string link = LinkTo("TCP") + ";" + LinkTo("HTTP") + ";UDP:127.0.0.2:7100";
    ASSERT_EQ(host->GetServerAddrList(link.c_str(), ADDR_TYPE_TCP | ADDR_TYPE_UDP, 0, 0, &pList),
              2U);
    EXPECT_EQ(pList[0], (ServerAddr{VIDIZAVO::MakeIP(127, 0, 0, 2), kSessionPort, ADDR_TYPE_UDP}));
    EXPECT_EQ(pList[1], (ServerAddr{kLoopbackIP, kSessionPort, ADDR_TYPE_TCP}));
    host->FreeServerAddrList(pList);
    EXPECT_TRUE(host.Log().WaitFor("from:sessionPing", 2));
    EXPECT_GT(host.Log().Count("Session PingIP:127.0.0.2"), 0U);
}

TEST(SharedUdpSockets, DisconnectTheirSessionsWhenTheListenIsRemoved) {
    SessionHost host;
    UdpPeer server;
    const uint32_t dwListen = host->ListenUdp(0, kSessionPort, FALSE);
    ASSERT_EQ(PortOfSessionTo(host, server, dwListen), kSessionPort);
    const auto wID = static_cast<uint16_t>(host.Notified().IdsOf(SESSION_EVENT_CREATED).at(0));
    EXPECT_EQ(host->RemoveUdpListen(dwListen), S_OK);
    EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_DISCONNECTED);
}

TEST(SessionManager, StopsAndStartsAgain) {
    SessionHost host;
    ASSERT_TRUE(host.Serve());
    PeerConnection connection = PeerConnection::To(kSessionPort);
    const uint16_t wTcpID = HandshakeAsClient(connection, kAppID);
    ASSERT_EQ(host.NextAccepted(), wTcpID);
    UdpPeer peer;
    const uint16_t wUdpID = HandshakeAsClient(peer, kSessionServer, kAppID);
    ASSERT_EQ(host.NextAccepted(), wUdpID);
    peer.Send(wire::Data(wUdpID, "held"), kSessionServer);
    SessionEvent pHeld = host.NextEvent(wUdpID);
    ASSERT_TRUE(pHeld);

    EXPECT_EQ(host->Stop(), S_OK);
    EXPECT_EQ(ReadPacket(connection), wire::Bye(kPeerID));
    EXPECT_TRUE(connection.ReadUntilClose());
    EXPECT_EQ(test::DataOf(*pHeld), "held");
    pHeld.reset();

    ExpectUnknown(host, wTcpID);
    ServerAddr* pList = nullptr;
    EXPECT_EQ(host->ListenTcp(0, kSessionPort, TRUE), 0U);
    EXPECT_EQ(host->ListenUdp(0, kSessionPort, TRUE), 0U);
    EXPECT_EQ(host->RemoveTcpListen(2), E_POINTER);
    EXPECT_EQ(host->RemoveUdpListen(3), E_POINTER);
    EXPECT_EQ(host.Create(LinkTo("TCP")), 0);
    EXPECT_EQ(host->GetServerAddrList(LinkTo("TCP").c_str(), ADDR_TYPE_TCP, 0, 0, &pList), 0U);
    EXPECT_EQ(host->InitPacedCtr(TRUE, 1), WNET_ERR_NOT_INIT);
    EXPECT_EQ(host->SetPreferAddr(kLoopbackIP), S_OK);
    EXPECT_EQ(host->EnableDnsCache(TRUE), S_OK);
    EXPECT_TRUE(host->ResetNetWorkProbe());
    EXPECT_EQ(host->Start(nullptr, TRUE), E_POINTER);

    ASSERT_EQ(Restart(host), S_OK);
    ASSERT_TRUE(host.Serve());
    EXPECT_EQ(host.Connect(LinkTo("TCP")), 1);
    EXPECT_EQ(host.NextAccepted(), 2);
}

TEST(SessionManager, ReleasesThoseWhoWaitInTheSelector) {
    SessionHost host;
    UdpPeer silent(kSessionPort, VIDIZAVO::kAnyIP);
    const std::string link = LinkTo("UDP") + ";UDP:127.0.0.2:7100";
    Endpoint sender;
    const auto awaitPacket = [&](wire::Type type) {
        return wire::TypeOf(ReadPacket(silent, ~(1U << type), &sender)) == type;
    };

    const uint16_t wID = host.Create(link, SESSION_TYPE_UNSEQUENCED);
    ASSERT_TRUE(awaitPacket(wire::kPing));
    const uint16_t wPingPort = sender.wPort;
    EXPECT_TRUE(host->ResetNetWorkProbe());
    EXPECT_TRUE(awaitPacket(wire::kConnectRequest));
    host->CloseSession(wID);

    std::thread asker([&] {
        ServerAddr* pList = nullptr;
        EXPECT_EQ(host->GetServerAddrList(link.c_str(), ADDR_TYPE_UDP, 0, 0, &pList), 2U);
        host->FreeServerAddrList(pList);
    });
    EXPECT_TRUE(awaitPacket(wire::kPing));
    EXPECT_EQ(sender.wPort, wPingPort);
    EXPECT_NE(host.Create(link, SESSION_TYPE_UNSEQUENCED), 0);
    EXPECT_EQ(host->Stop(), S_OK);
    asker.join();
}

TEST(SessionManager, StopsInTheMiddleOfConnectsAcceptsAndTraffic) {
    constexpr int kRounds = 8;
    constexpr int kMostSessions = 200;
    SessionHost host;
    for (int nRound = 0; nRound < kRounds; ++nRound) {
        const SessionManagerParam param{nRound % 2, 0, 0};
        host->SetSessionManagerParam(1, &param);
        ASSERT_TRUE(host.Serve());
        const auto load = [&](const std::string& link, uint32_t dwType) {
            std::vector<uint16_t> ids;
            for (uint16_t wNew; ids.size() < kMostSessions && (wNew = host.Create(link, dwType));) {
                ids.push_back(wNew);
                for (const uint16_t wID : ids) {
                    host.Send(wID, "traffic");
                    host.TakeEvent(wID);
                }
                if (ids.size() % 3 == 0) host->CloseSession(ids[ids.size() / 3]);
            }
        };
        const size_t nAccepted = host.Notified().Count(SESSION_EVENT_ACCEPTED);
        std::thread tcp(load, LinkTo("TCP"), SESSION_TYPE_RELIABLE);
        std::thread udp(load, LinkTo("UDP"), SESSION_TYPE_UNSEQUENCED);
        EXPECT_TRUE(host.Notified().WaitFor(SESSION_EVENT_ACCEPTED, nAccepted + 6));
        host->Stop();
        const size_t nNotified = host.Notified().All().size();
        tcp.join();
        udp.join();

        ASSERT_EQ(Restart(host), S_OK);
        EXPECT_EQ(host.Notified().All().size(), nNotified);
        for (const Notification& notification : host.Notified().All()) {
            ASSERT_FALSE(host.Info(static_cast<uint16_t>(notification.dwId)));
        }
    }
}

}  // namespace
