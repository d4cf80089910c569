#include <atomic>
#include <future>
#include <optional>
#include <string>

#include "platform/linux/testclock.h"
#include "platform/testing.h"
#include "tests/support/paths.h"
#include "tests/support/sleepers.h"
#include "tests/wnetwork/proxyfixture.h"

namespace test {
namespace {

class RealProxy : public ProxyTest {
protected:
    static constexpr uint16_t kProxyPort = 3128;

    // The kinds are those of the script.
    void Start(const char* pszKind) {
        m_server.emplace(
            SourceDir() / "tests" / "wnetwork" / "start-proxy",
            std::vector<std::string>{pszKind, std::to_string(kProxyPort), kUser, kPassword});
        ASSERT_TRUE(*m_server);
        ASSERT_TRUE(WaitUntil([&] { return m_server->Wait(0) || PeerConnection::To(kProxyPort); }));
        ASSERT_EQ(m_server->Wait(0), std::nullopt);
    }

    void TearDown() override {
        while (const auto line = HasFailure() ? m_server->ReadLine(0) : std::nullopt) {
            ADD_FAILURE() << "The proxy said: " << *line;
        }
        ProxyTest::TearDown();
    }

    void ExpectTunnel(uint32_t dwType) {
        const WNET_PROXY_INFO proxy = Proxy(dwType, kProxyPort);
        m_pNet->SetProxy(&proxy);
        const uint32_t dwSock = Create(kDestinationPort, 0);
        ASSERT_NE(dwSock, 0U);
        EXPECT_EQ(TypeOf(NextTcp(dwSock)), WNET_EVENT_TCP_CONNECTED);
        PeerConnection peer = m_destination.Accept();
        const std::string data = Stream(0, 20000);
        EXPECT_EQ(Send(dwSock, data), WNET_OK);
        EXPECT_TRUE(peer.Read(data.size()) == data);
        peer.Send(data);
        peer.Close();
        EXPECT_TRUE(Receive(dwSock, data.size()) == data);
        EXPECT_EQ(TypeOf(NextTcp(dwSock)), WNET_EVENT_TCP_CLOSED);
        EXPECT_EQ(m_pNet->TestProxy(&proxy, "127.0.0.1", kDestinationPort + 1), WNET_ERR_FAIL);
    }

    void ExpectOnlyTheRightPasswordToPass(uint32_t dwType) {
        const WNET_PROXY_INFO wrong = Proxy(dwType, kProxyPort, "guess");
        EXPECT_EQ(m_pNet->TestProxy(&wrong, "127.0.0.1", kDestinationPort), WNET_ERR_FAIL);
        EXPECT_FALSE(m_destination.IsReadable());
        ExpectTunnel(dwType);
    }

    // Through the proxy that is set.
    void ExpectRelay() {
        UdpPeer peer;
        const uint32_t dwSock = CreateUdp();
        EXPECT_EQ(SendUdp(dwSock, "out", peer.Port()), WNET_OK);
        Endpoint sender;
        ASSERT_EQ(peer.Read(&sender), "out");
        EXPECT_NE(sender.wPort, kUdpPort);
        peer.Send("back", sender);
        EXPECT_EQ(DataOf(NextUdp(dwSock)), "back");
    }

    PeerListener m_destination{kDestinationPort};
    std::optional<platform::testing::ChildProcess> m_server;
};

TEST_F(RealProxy, SquidWithoutAuthentication) {
    ASSERT_NO_FATAL_FAILURE(Start("squid-open"));
    ExpectTunnel(WNET_PROXY_HTTP);
}

TEST_F(RealProxy, SquidWithBasic) {
    ASSERT_NO_FATAL_FAILURE(Start("squid-basic"));
    ExpectOnlyTheRightPasswordToPass(WNET_PROXY_HTTP);
    EXPECT_EQ(Logged("Basic authentication is successful"), 1U);
}

TEST_F(RealProxy, SquidWithNtlm) {
    ASSERT_NO_FATAL_FAILURE(Start("squid-ntlm"));
    ExpectOnlyTheRightPasswordToPass(WNET_PROXY_HTTP);
    EXPECT_EQ(Logged("Receiving the second response packet success"), 1U);
}

TEST_F(RealProxy, DanteWithoutAuthentication) {
    ASSERT_NO_FATAL_FAILURE(Start("dante-open"));
    ExpectTunnel(WNET_PROXY_SOCKS4);
    ExpectTunnel(WNET_PROXY_SOCKS5);
    ExpectRelay();
}

TEST_F(RealProxy, DanteWithAPassword) {
    ASSERT_NO_FATAL_FAILURE(Start("dante-password"));
    ExpectOnlyTheRightPasswordToPass(WNET_PROXY_SOCKS5);
    ExpectRelay();
}

using SlowProxy = ProxyTest;

TEST_F(SlowProxy, SilenceAndDrippingEndAfterFifteenSeconds) {
    const struct {
        uint32_t dwType;
        bool bUdp;
        const char* pszDrip;
    } cases[] = {
        {WNET_PROXY_HTTP, false, ""},   {WNET_PROXY_HTTP, false, "H"},
        {WNET_PROXY_SOCKS4, false, ""}, {WNET_PROXY_SOCKS4, false, "Z"},
        {WNET_PROXY_SOCKS5, false, ""}, {WNET_PROXY_SOCKS5, true, ""},
    };
    for (const auto& slow : cases) {
        SCOPED_TRACE(&slow - cases);
        const WNET_PROXY_INFO proxy = Proxy(slow.dwType, m_listener.Port());
        m_pNet->SetProxy(&proxy);
        std::atomic<DWORD> dwThreadId = 0;
        auto created = std::async(std::launch::async, [&] {
            dwThreadId = GetCurrentThreadId();
            return slow.bUdp ? CreateUdp() : Create(kDestinationPort, 1);
        });
        PeerConnection peer = m_listener.Accept();
        ASSERT_TRUE(peer.IsReadable(kPatienceMs));

        for (const uint32_t dwStepMs : {5000, 10000}) {
            peer.Send(slow.pszDrip);
            ASSERT_TRUE(FallsAsleep(dwThreadId, SleepsIn::kEpoll));
            platform::AdvanceClock(dwStepMs);
        }
        // Less than what would be left had the last drop renewed the time.
        EXPECT_EQ(created.wait_for(std::chrono::seconds(4)), std::future_status::ready);
        peer.Close();
        // A UDP socket without a relay works directly.
        EXPECT_EQ(created.get() != 0, slow.bUdp);
    }
}

}  // namespace
}  // namespace test
