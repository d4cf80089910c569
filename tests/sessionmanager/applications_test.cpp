#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "kestrum/addrconfig.h"
#include "sessionmanager/manager/listenaddrtext.h"
#include "sessionmanager/manager/listenmanager.h"
#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace test {
namespace {

class RawApplications : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_host.Serve()); }

    uint32_t Register(std::string_view prefix, bool bExact, bool bTcp) {
        RawAppInfo info{{}, static_cast<uint32_t>(prefix.size()), bExact, bTcp, !bTcp};
        std::ranges::copy(prefix, info.prefix);
        return m_host->RegisterRawApplication(&info, m_notified.Target());
    }

    // The data of the application's next event, or "closed"; empty when none comes.
    std::string Next(uint32_t dwID, uint32_t dwLimitMs = kPatienceMs) {
        WNET_EVENT* pEvent = nullptr;
        if (!WaitUntil([&] { return (pEvent = m_host->GetRawEvent(dwID)); }, dwLimitMs)) return "";
        const std::string data =
            pEvent->nEventType == WNET_EVENT_TCP_CLOSED
                ? "closed"
                : std::string(pEvent->pData, pEvent->pData + pEvent->dwDataLen);
        m_host->FreeRawEvent(dwID, pEvent);
        return data;
    }

    // One event each, since the next byte is sent only when the last has been announced.
    bool SendSingly(PeerConnection& connection, size_t nCount) {
        for (size_t nSent = m_notified.Count(); nCount > 0; --nCount) {
            if (!connection.Send("x") || !m_notified.WaitFor(++nSent)) return false;
        }
        return true;
    }

    // Counts, and can be waited on without polling.
    class Counter {
    public:
        const NotifyInfo* Target() const { return &m_target; }
        size_t Count() const { return m_nCount; }
        ~Counter() { CloseHandle(m_hEvent); }

        bool WaitFor(size_t nCount) const {
            while (m_nCount < nCount) {
                if (WaitForSingleObject(m_hEvent, kPatienceMs) != WAIT_OBJECT_0) return false;
            }
            return true;
        }

    private:
        static BOOL Add(uintptr_t context, uint32_t, uint32_t, uint32_t, uintptr_t) {
            auto* pThis = reinterpret_cast<Counter*>(context);
            ++pThis->m_nCount;
            return SetEvent(pThis->m_hEvent);
        }

        const NotifyInfo m_target{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&Add),
                                  reinterpret_cast<uintptr_t>(this)};
        const HANDLE m_hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        std::atomic<size_t> m_nCount = 0;
    };

    Counter m_notified;
    SessionHost m_host;
};

TEST(Applications, KeepTheirFirstRegistrationAndInsistOnTheirSecurityType) {
    SessionHost host;
    const NotifyInfo* pNotify = host.Notified().Target();
    EXPECT_EQ(host->RegisterApplication(kAppID, nullptr, 0), E_POINTER);
    EXPECT_EQ(host->RegisterApplication(kAppID, pNotify, 4), E_FAIL);
    ASSERT_TRUE(host.Serve(0x100 | SESSION_SECURITY_SM4_ECB));
    EXPECT_EQ(host->RegisterApplication(kAppID, pNotify, SESSION_SECURITY_NONE), E_FAIL);

    const auto askForNone = [] {
        auto connection = PeerConnection::To(kSessionPort);
        connection.Send(
            wire::ConnectRequest(kAppID, kPeerID, 0, wire::kEverySecurityType.substr(0, 1)));
        return ReadPacket(connection);
    };
    EXPECT_EQ(askForNone(),
              wire::ConnectResponse(kPeerID, 0, wire::kRefused, SESSION_SECURITY_SM4_ECB));
    host->UnregisterApplication(kAppID);
    EXPECT_EQ(host->RegisterApplication(kAppID, pNotify, SESSION_SECURITY_NONE), S_OK);
    EXPECT_TRUE(wire::IsAcceptance(askForNone()));
}

TEST_F(RawApplications, TheFirstWhosePrefixMatchesGetsTheData) {
    const uint32_t dwExact = Register("GET ", true, false);
    const uint32_t dwBlind = Register("GET ", false, false);
    const uint32_t dwText = Register({"a\0zz", 4}, false, false);
    EXPECT_EQ(dwExact, 0x10000u);
    const RawAppInfo tooLong{{}, 33, TRUE, TRUE, TRUE};
    EXPECT_EQ(m_host->RegisterRawApplication(&tooLong, m_notified.Target()), 0u);

    UdpPeer peer;
    const std::string endsEarly("A\0bbb", 5);
    for (const std::string data : {"GET ", "PUT /", "get /lower", "GET /upper"}) {
        peer.Send(data, kSessionServer);
    }
    peer.Send(endsEarly, kSessionServer);
    EXPECT_EQ(Next(dwText), endsEarly);
    EXPECT_EQ(Next(dwExact), "GET /upper");
    EXPECT_EQ(Next(dwBlind), "get /lower");
    EXPECT_EQ(Next(dwExact, 0) + Next(dwBlind, 0), "");

    auto connection = PeerConnection::To(kSessionPort);
    connection.Send("GET /none of them takes TCP");
    EXPECT_EQ(connection.ReadUntilClose(), "");

    m_host->UnregisterRawApplication(dwExact);
    peer.Send("GET /again", kSessionServer);
    EXPECT_EQ(Next(dwBlind), "GET /again");
}

TEST_F(RawApplications, AStreamKeepsItsOrderAcrossTheHandOver) {
    const uint32_t dwID = Register("RAW", true, true);
    std::string stream = "RAW ";
    for (int i = 0; stream.size() < 200000; ++i) {
        stream += std::to_string(i) + ' ';
    }
    for (int nRound = 0; nRound < 50; ++nRound) {
        auto connection = PeerConnection::To(kSessionPort);
        ASSERT_TRUE(connection.Send(stream));
        connection.Close();
        std::string received;
        for (std::string data; (data = Next(dwID)) != "closed"; received += data) {
            ASSERT_NE(data, "");
        }
        ASSERT_TRUE(received == stream) << "in round " << nRound;
    }
}

TEST_F(RawApplications, AFullListPausesTcpAndDropsDatagrams) {
    constexpr size_t kFull = 5000;
    const uint32_t dwUdp = Register("u", true, false);
    const uint32_t dwMarker = Register("m", true, false);
    UdpPeer peer;
    for (size_t i = 1; i <= kFull; ++i) {
        ASSERT_TRUE(peer.Send("u+", kSessionServer) && m_notified.WaitFor(i));
    }
    peer.Send("u dropped", kSessionServer);
    peer.Send("m+", kSessionServer);
    ASSERT_EQ(Next(dwMarker), "m+");
    ASSERT_TRUE(m_notified.WaitFor(kFull + 1));
    for (size_t i = 0; i < kFull; ++i) {
        ASSERT_EQ(Next(dwUdp), "u+");
    }
    EXPECT_EQ(Next(dwUdp, 0), "");

    const uint32_t dwTcp = Register("", true, true);
    auto connection = PeerConnection::To(kSessionPort);
    ASSERT_TRUE(SendSingly(connection, kFull + 1));
    EXPECT_EQ(m_host.Log().Count("event list is full"), 1u);
    for (size_t i = 0; i < kFull / 2 + 1; ++i) {
        ASSERT_EQ(Next(dwTcp), "x");
    }
    EXPECT_EQ(m_host.Log().Count("event list is low"), 0u);
    ASSERT_EQ(Next(dwTcp), "x");
    EXPECT_EQ(m_host.Log().Count("event list is low"), 1u);

    // Full and paused again when the framework ends.
    ASSERT_TRUE(SendSingly(connection, kFull / 2 + 2));
    EXPECT_EQ(m_host.Log().Count("event list is full"), 2u);
}

TEST(ListenAddrText, NamesEachProtocolAtEachAddress) {
    const PublishedAddresses addresses{{"10.0.0.1", "y.example:9000", "z.example"}, {"10.0.0.1"}};
    const uint32_t dwIP = VIDIZAVO::MakeIP(10, 0, 0, 1);
    const ServerAddr everywhere[] = {{0, 8000, ADDR_TYPE_TCP}, {0, 8001, ADDR_TYPE_UDP}};
    const ServerAddr bound[] = {{dwIP, 8000, ADDR_TYPE_TCP}, {dwIP, 8001, ADDR_TYPE_UDP}};
    const std::string first = "TCP:y.example:9000;";
    const std::string withOwnPort = first + "UDP:y.example:9000;KCP:y.example:9000;";

    EXPECT_EQ(BuildListenAddrText(everywhere, addresses, true, true, 1000),
              withOwnPort +
                  "TCP:10.0.0.1:8000;TCP:z.example:8000;UDP:10.0.0.1:8001;KCP:10.0.0.1:8001;UDP:z."
                  "example:8001;KCP:z.example:8001;");
    EXPECT_EQ(BuildListenAddrText(bound, addresses, true, true, 1000),
              withOwnPort +
                  "TCP:10.0.0.1:8000;UDP:10.0.0.1:8001;KCP:10.0.0.1:8001;TCP:z.example:8001;UDP:z."
                  "example:8001;KCP:z.example:8001;");
    EXPECT_EQ(BuildListenAddrText(bound, addresses, true, false, 1000),
              first + "TCP:10.0.0.1:8000;TCP:z.example:8000;");
    // The next entry would fit, but the text ends at the first that does not.
    EXPECT_EQ(BuildListenAddrText(bound, addresses, true, false, first.size()), "");
    EXPECT_EQ(BuildListenAddrText(bound, addresses, true, false, first.size() + 1), first);
}

TEST(Listens, AreNumberedPublishedAndRemoved) {
    SessionHost host;
    const auto published = [&] {
        std::string text(200, '?');
        uint32_t dwLength = text.size();
        EXPECT_EQ(host->GetListenAddrList(text.data(), &dwLength, TRUE, TRUE), S_OK);
        EXPECT_EQ(text[dwLength], '\0');
        return text.substr(0, dwLength);
    };
    const uint32_t dwTcp = host->ListenTcp(0, 7100, TRUE);
    const uint32_t dwUdp = host->ListenUdp(0, 7101, TRUE);
    EXPECT_EQ(dwTcp, 2u);
    EXPECT_EQ(dwUdp, 3u);
    EXPECT_NE(host->ListenUdp(0, 7102, FALSE), 0u);
    EXPECT_EQ(host->ListenTcp(0, 7100, TRUE), 0u);
    EXPECT_EQ(host.Log().Count("Failed To Listen TCP IP 127.0.0.1,Port 7100."), 1u);
    EXPECT_EQ(published(), "TCP:127.0.0.1:7100;UDP:127.0.0.1:7101;KCP:127.0.0.1:7101;");

    EXPECT_EQ(host->RemoveUdpListen(dwTcp), E_INVALIDARG);
    EXPECT_EQ(host->RemoveUdpListen(dwUdp), S_OK);
    host.GetFramework().Query<IAddrConfig>(IID_IAddrConfig)->SetIPList("a.example", ADDR_OP_ADD);
    EXPECT_EQ(published(), "TCP:a.example:7100;");

    EXPECT_EQ(host->RemoveTcpListen(dwTcp), S_OK);
    EXPECT_FALSE(PeerConnection::To(7100));
}

// The network gives no way to make a listen fail, so the failure is reported by hand.
TEST(Listens, OnlyAPublicOneIsOpenedAgainAfterItsSocketFailed) {
    SessionHost host;
    const auto pNetwork = host.GetFramework().Query<IWNetwork>(IID_IWNetwork);
    CListenManager listens;
    ASSERT_TRUE(listens.Start(pNetwork.Get(), pNetwork.Get()));
    const auto fail = [&](uint32_t dwListen) {
        BOOL bPublic = FALSE;
        EXPECT_TRUE(listens.OnUdpListenClosed(listens.GetUdpListenSocket(dwListen), &bPublic));
        return bPublic;
    };
    const uint32_t dwPublic = listens.AddUdpListen(0, 7100, host.Notified().Target(), TRUE);
    const uint32_t dwShared = listens.AddUdpListen(0, 7101, host.Notified().Target(), FALSE);
    EXPECT_TRUE(fail(dwPublic));
    EXPECT_FALSE(fail(dwShared));

    listens.RetryFailedListens();
    listens.RetryFailedListens();
    EXPECT_EQ(listens.GetUdpListenSocket(dwPublic), 0u);
    EXPECT_NE(listens.GetUdpListenSocket(dwShared + 1), 0u);
    EXPECT_EQ(listens.GetUdpListenSocket(dwShared + 2), 0u);

    // Nor after a restart.
    fail(dwShared + 1);
    listens.Stop();
    ASSERT_TRUE(listens.Start(pNetwork.Get(), pNetwork.Get()));
    listens.RetryFailedListens();
    EXPECT_EQ(listens.GetUdpListenSocket(dwPublic), 0u);
    listens.Stop();
}

}  // namespace
}  // namespace test
