// Which socket the manager gives to what: listens that fail, and listens that sessions send from.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/socketio.h"
#include "tests/support/sessionclock.h"
#include "tests/support/sessionpeer.h"

namespace {

using namespace test;

constexpr uint32_t kListenRetryMs = 10000;
// Far beyond the retry period, since the manager's thread may lag behind the clock.
constexpr uint32_t kLongMs = 60000;

// The network logs the descriptor of each listening TCP socket that it opens.
platform::Socket TcpListenerIn(const LogCapture& networkLog) {
    const std::string label = ",socket = ";
    EXPECT_TRUE(networkLog.WaitFor(label));
    for (const std::string& line : networkLog.Lines()) {
        const size_t nAt = line.find(label);
        if (nAt != std::string::npos) return std::stoi(line.substr(nAt + label.size()));
    }
    return platform::kInvalidSocket;
}

std::optional<PeerConnection> TryToConnect(uint16_t wPort) {
    PeerConnection connection = PeerConnection::To(wPort);
    if (!connection) return std::nullopt;
    return connection;
}

TEST(ManagerRouting, ListensAgainSomeTimeAfterAFailedTcpListen) {
    SessionHost host;
    const LogCapture& networkLog = host.GetFramework().CaptureLog("Network");
    ASSERT_TRUE(host.Serve());
    const platform::Socket listener = TcpListenerIn(networkLog);
    ASSERT_NE(listener, platform::kInvalidSocket);

    const DWORD dwFailed = GetTickCount();
    platform::Shutdown(listener);
    ASSERT_TRUE(host.Log().WaitFor("Tcp Listern Failed"));
    EXPECT_FALSE(TryToConnect(kSessionPort));

    std::optional<PeerConnection> peer;
    ASSERT_TRUE(AdvanceUntil(host, kLongMs, [&] {
        peer = TryToConnect(kSessionPort);
        return peer.has_value();
    }));
    EXPECT_GE(GetTickCount() - dwFailed, kListenRetryMs);
    const uint16_t wID = HandshakeAsClient(*peer, kAppID);
    EXPECT_EQ(host.NextAccepted(), wID);
}

TEST(ManagerRouting, LetsOnlyAnUnsequencedSessionSendFromAListensSocket) {
    constexpr uint16_t kListenPort = 7300;
    SessionHost host;
    const uint32_t dwListen = host->ListenUdp(0, kListenPort, FALSE);
    ASSERT_NE(dwListen, 0U);
    for (const uint32_t dwType : {SESSION_TYPE_UNSEQUENCED_KCP, SESSION_TYPE_UNSEQUENCED}) {
        SCOPED_TRACE(dwType);
        // Each its own, as the last one hears from a closed session.
        UdpPeer server;
        const std::string link = "KCP:127.0.0.1:" + std::to_string(server.Port());
        const uint16_t wID = host->CreateSessionEx(link.c_str(), dwType, kAppID,
                                                   host.Notified().Target(), dwListen, FALSE);
        Endpoint client;
        ASSERT_EQ(HandshakeAsServer(server, &client), wID);
        EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_CREATED);
        EXPECT_EQ(client.wPort == kListenPort, dwType == SESSION_TYPE_UNSEQUENCED);
        host->CloseSession(wID);
    }
    // As the host gave it.
    const std::string given = ", udplisten:" + std::to_string(dwListen) + ",";
    EXPECT_EQ(std::ranges::count_if(host.Log().Lines(),
                                    [&](const std::string& line) {
                                        return line.find("sessiontype:2,") != std::string::npos &&
                                               line.find(given) != std::string::npos;
                                    }),
              1);
}

}  // namespace
