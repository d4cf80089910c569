#include <utility>

#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"
#include "tests/system/echoprocess.h"

namespace test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The sizes are the least, one that needs padding, and the most that every security type allows.
void ExpectEverySessionTypeEchoes(uint32_t dwSecurityType) {
    const std::pair<std::string, int> kRuns[] = {
        {"TCP:127.0.0.1:7000 --size 1", 600},
        {"TCP:127.0.0.1:7000 --size 65520", 40},
        {"UDP:127.0.0.1:7000 --type 1 --size 1424", 300},
        {"TCP:127.0.0.1:7000 --type 1 --size 17", 300},
        {"KCP:127.0.0.1:7000 --type 2", 300},
    };
    const EchoServer server("--security " + std::to_string(dwSecurityType));
    for (const auto& [arguments, nCount] : kRuns) {
        SCOPED_TRACE(arguments);
        EchoProcess client("send " + arguments + " --count " + std::to_string(nCount));
        ExpectAllEchoed(client.Finish(), nCount);
    }
}

TEST(Echo, EverySessionTypeInTheClear) {
    ExpectEverySessionTypeEchoes(SESSION_SECURITY_NONE);
}

TEST(Echo, EverySessionTypeUnderXor) {
    ExpectEverySessionTypeEchoes(SESSION_SECURITY_XOR);
}

TEST(Echo, EverySessionTypeUnderAes) {
    ExpectEverySessionTypeEchoes(SESSION_SECURITY_AES_ECB);
}

TEST(Echo, EverySessionTypeUnderSm4) {
    ExpectEverySessionTypeEchoes(SESSION_SECURITY_SM4_ECB);
}

TEST(Echo, ServesClientsAtOnce) {
    const EchoServer server;
    EchoProcess many("send TCP:127.0.0.1:7000 --count 2000 --size 4");
    EchoProcess large("send TCP:127.0.0.1:7000 --count 300 --size 65528");
    EchoProcess defaults("send TCP:127.0.0.1:7000");
    ExpectAllEchoed(many.Finish(), 2000);
    ExpectAllEchoed(large.Finish(), 300);
    ExpectAllEchoed(defaults.Finish(), 1000);
}

TEST(Echo, ServerHoldsWhatItCannotSendYet) {
    const EchoServer server("--security 0");
    PeerConnection peer = PeerConnection::To(kEchoPort);
    const uint16_t wID = HandshakeAsClient(peer, kAppID);
    ASSERT_NE(wID, 0);

    // Several times what a session sends without an acknowledgement.
    constexpr uint16_t kCount = 100;
    const auto Message = [](uint16_t wSeq) { return std::string(30000, static_cast<char>(wSeq)); };
    for (uint16_t wSeq = 0; wSeq < kCount; ++wSeq) {
        ASSERT_TRUE(peer.Send(wire::SequencedData(wID, wSeq, Message(wSeq))));
    }
    for (uint16_t wSeq = 0; wSeq < kCount; ++wSeq) {
        ASSERT_TRUE(ReadPacket(peer, wire::kSkipHeartbeats | wire::kSkipAcks) ==
                    wire::SequencedData(kPeerID, wSeq, Message(wSeq)))
            << wSeq;
        peer.Send(wire::Ack(wID, wSeq));
    }
}

TEST(Echo, ClientJudgesTheEchoes) {
    const struct {
        std::string_view echoes;  // the numbers that go back; "x" is a damaged message
        int nExitCode;
        std::string_view counts;
    } kCases[] = {
        {"021", 0, "received 3 lost 0 duplicated 0 reordered 1"},
        {"0112", 1, "received 3 lost 0 duplicated 1 reordered 0"},
        {"0x", 1, "received 1 lost 2 duplicated 0 reordered 0"},
        {"02", 1, "received 2 lost 1 duplicated 0 reordered 0"},
    };
    PeerListener listener(kEchoPort);
    for (const auto& [echoes, nExitCode, counts] : kCases) {
        SCOPED_TRACE(echoes);
        EchoProcess client("send TCP:127.0.0.1:7000 --type 1 --count 3");
        PeerConnection peer = listener.Accept();
        const uint16_t wID = HandshakeAsServer(peer);
        ASSERT_NE(wID, 0);
        std::string messages[3];
        for (std::string& message : messages) {
            message = ReadPacket(peer).substr(wire::kHeaderSize);
        }
        std::string damaged = messages[1];
        ++damaged.back();
        for (const char echo : echoes) {
            peer.Send(wire::Data(wID, echo == 'x' ? damaged : messages[echo - '0']));
        }
        const Outcome outcome = client.Finish();
        EXPECT_EQ(outcome.exitCode, nExitCode);
        EXPECT_EQ(outcome.lastLine, "sent 3 " + std::string(counts) + " reconnects 0");
    }
}

TEST(Echo, ClientCountsAReconnection) {
    PeerListener listener(kEchoPort);
    EchoProcess client("send TCP:127.0.0.1:7000 --count 1");
    PeerConnection peer = listener.Accept();
    const uint16_t wID = HandshakeAsServer(peer);
    const std::string packet = ReadPacket(peer);
    ASSERT_EQ(wire::TypeOf(packet), wire::kData);
    peer.Reset();

    peer = listener.Accept();
    ASSERT_EQ(wire::TypeOf(ReadPacket(peer)), wire::kReconnectRequest);
    peer.Send(wire::ConnectResponse(wID, kPeerID) +
              wire::Packet(wire::kData, wID, packet.substr(wire::kHeaderSize)));
    ASSERT_EQ(wire::TypeOf(ReadPacket(peer, wire::kSkipHeartbeats | wire::kSkipAcks)), wire::kBye);
    peer.Close();
    ExpectAllEchoed(client.Finish(), 1, 1);
}

TEST(Echo, ExplainsBadArgumentsWithoutShowingAPassword) {
    const std::pair<std::string, std::string> kCases[] = {
        {"", "serve or send"},
        {"serve", "needs --port"},
        {"serve --port", "--port takes"},
        {"serve --port 65536", "--port takes"},
        {"serve --port 7000 --security 4", "--security takes"},
        {"serve --port 7000 --count 1", "unknown option --count"},
        {"send", "needs a LINK"},
        {"send TCP:127.0.0.1:7000 --type 3", "--type takes"},
        {"send TCP:127.0.0.1:7000 --count 1x", "--count takes"},
        {"send TCP:127.0.0.1:7000 --proxy ftp://me:secret@127.0.0.1:1", "--proxy takes"},
        {"send TCP:127.0.0.1:7000 --proxy=http://me:secret@127.0.0.1:1", "unknown option"},
        {"send TCP:127.0.0.1:7000 http://me:secret@127.0.0.1:1", "unexpected"},
        {"send http://me:secret@127.0.0.1:1", "needs a LINK"},
        {"send TCP:127.0.0.1:7000 --proxy http://me:secret" + std::string(58, 'x') + "@127.0.0.1:1",
         "too long"},
    };
    for (const auto& [arguments, complaint] : kCases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = EchoProcess(arguments).Finish();
        ExpectFailure(outcome, 2, complaint);
        EXPECT_THAT(outcome.output, Not(HasSubstr("secret")));
    }
    const Outcome help = EchoProcess("--help").Finish();
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.output, HasSubstr("Usage"));
}

TEST(Echo, ExplainsWhyItCannotRun) {
    const EchoServer server;
    const UdpPeer udpOnly(7001, 0);
    const std::pair<std::string, std::string> kCases[] = {
        {"serve --port 7000", "in use"},
        {"serve --port 7001", "in use"},
        {"send TCP:127.0.0.1:7002", "cannot connect"},
        {"send UDP:127.0.0.1:7000 --type 0", "cannot connect"},
        {"send TCP:127.0.0.1:7000 --proxy socks5://me:secret@127.0.0.1:7002", "cannot connect"},
        {"send TCP:127.0.0.1:7000 --size 65529", "--size"},
        {"send UDP:127.0.0.1:7000 --type 1 --size 1436", "--size"},
    };
    for (const auto& [arguments, complaint] : kCases) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = EchoProcess(arguments).Finish();
        ExpectFailure(outcome, 1, complaint);
        EXPECT_THAT(outcome.output, Not(HasSubstr("secret")));
    }
}

}  // namespace
}  // namespace test
