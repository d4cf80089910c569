#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"
#include "tests/system/echoprocess.h"

namespace test {
namespace {

using platform::testing::ChildProcess;

TEST(Echo, SignalEndsTheServerAndItsSessionsCleanly) {
    for (const auto signal : {ChildProcess::Signal::kInterrupt, ChildProcess::Signal::kTerminate}) {
        EchoServer server;
        PeerConnection peer = PeerConnection::To(kEchoPort);
        const uint16_t wID = HandshakeAsClient(peer, kAppID, SESSION_TYPE_UNSEQUENCED);
        peer.Send(wire::Data(wID, "hello"));
        ASSERT_EQ(ReadPacket(peer), wire::Data(kPeerID, "hello"));

        ASSERT_TRUE(server.Send(signal));
        EXPECT_EQ(ReadPacket(peer), wire::Bye(kPeerID));
        peer.Close();
        const Outcome outcome = server.Finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    }
}

// So many messages take too long under Wine.
TEST(Echo, CrossesTheSequenceWrap) {
    const EchoServer server;
    ExpectAllEchoed(EchoProcess("send TCP:127.0.0.1:7000 --count 66000 --size 4").Finish(), 66000);
}

TEST(Echo, GoesThroughRealProxies) {
    const struct {
        const char* pszKind;
        std::string proxy;
        std::string target;
    } kCases[] = {
        {"squid-basic", "http://me:s@c:ret@", "TCP:127.0.0.1:7000"},
        {"dante-open", "socks4://", "TCP:127.0.0.1:7000"},
        {"dante-password", "socks5://me:s@c:ret@", "UDP:127.0.0.1:7000 --type 1"},
    };
    const EchoServer server;
    uint16_t wPort = 3128;
    for (const auto& [pszKind, proxy, target] : kCases) {
        SCOPED_TRACE(pszKind);
        const std::string port = std::to_string(++wPort);
        const ChildProcess proxyServer(SourceDir() / "tests/wnetwork/start-proxy",
                                       {pszKind, port, "me", "s@c:ret"});
        ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(PeerConnection::To(wPort)); }));
        std::ostringstream arguments;
        arguments << "send " << target << " --proxy " << proxy << "127.0.0.1:" << port;
        ExpectAllEchoed(EchoProcess(arguments.str()).Finish(), 1000);
    }
}

}  // namespace
}  // namespace test
