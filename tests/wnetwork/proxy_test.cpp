#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "tests/wnetwork/proxyfixture.h"
#include "wnetwork/proxy/httpreply.h"
#include "wnetwork/proxy/httprequest.h"

namespace test {
namespace {

using namespace std::string_literals;
using namespace WNET_NETWORK;

struct Step {
    std::string request;
    std::string reply;
};

// The steps on each connection, in order.
using Script = std::vector<std::vector<Step>>;

struct Case {
    const char* pszName;
    uint32_t dwType;
    Script script;
};

const std::string kChallenge = "TlRMTVNTUAACAAAAAAAAACgAAAABAgAAMTIzNDU2NzgAAAAAAAAAAA==";
const std::string kOk = "HTTP/1.1 200 OK\r\n\r\n";
const std::string kForbidden = "HTTP/1.1 403 No NTLM\r\nX-Id: 200\r\n\r\nBasic NTLM 200";
const std::string kChunked = "Transfer-Encoding: Chunked\r\n";
const std::string kChunks = "4;x=y\r\n\r\n\r\n\r\nA\r\n0\r\n\r\n56789\r\n0\r\nTrailer: 1\r\n\r\n";

const std::string kSocks4Connect = "\x04\x01\x20\x08\x7F\0\0\x01\0"s;
const std::string kSocks4Grant = "\0\x5A\0\0\0\0\0\0"s;
const std::string kGreeting = "\x05\x02\0\x02"s;
const Step kNoLogin = {kGreeting, "\x05\0"s};
const Step kAskLogin = {kGreeting, "\x05\x02"};
const std::string kLogin = "\1\5alice\13open-sesame";
const std::string kSocks5Connect = "\x05\x01\0\x01\x7F\0\0\x01\x20\x08"s;
const std::string kAssociate = "\x05\x03\0\x01\0\0\0\0\x1B\xBC"s;
const std::string kSocks5Grant = "\x05\0\0\x01\x7F\0\0\x01\x10\0"s;
const std::string kSocks5GrantByName = "\5\0\0\3\12proxy.test\x10\0"s;

std::string Authorization(const std::string& value) {
    return value.empty() ? "" : "Proxy-Authorization: " + value + "\r\n";
}

std::string ConnectRequest(const std::string& token = "") {
    return "CONNECT 127.0.0.1:8200 HTTP/1.1\r\n" + Authorization(token) + "\r\n";
}

std::string GetRequest(const std::string& token = "", const std::string& file = "httpproxy.ack") {
    return "GET http://127.0.0.1:8200/" + file + " HTTP/1.1\r\nHost: 127.0.0.1:8200\r\n" +
           Authorization(token) +
           "Accept: */*\r\nContent-Type: text/html\r\nProxy-Connection: Keep-Alive\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string Demand(const std::string& scheme, const std::string& headers = "") {
    return "HTTP/1.1 407 Who?\r\nProxy-Authenticate: " + scheme + "\r\n" + headers + "\r\n";
}

// Quotes the credentials in its status line, in a header and in its body.
std::string Echo(const std::string& status, const std::string& token) {
    return "HTTP/1.1 " + status + " " + token + "\r\nX-Seen: " + token +
           " open-sesame\r\nContent-Length: " + std::to_string(token.size()) + "\r\n\r\n" + token;
}

class ScriptedProxy : public ProxyTest {
protected:
    enum class Pace { kAtOnce, kByteByByte };

    void Use(uint32_t dwType) {
        const WNET_PROXY_INFO proxy = Proxy(dwType, m_listener.Port());
        m_pNet->SetProxy(&proxy);
    }

    std::future<uint32_t> BeginCreate(uint32_t dwType) {
        Use(dwType);
        return std::async(std::launch::async, [this] { return Create(kDestinationPort, 1); });
    }

    // Gives the last connection. The library may hang up in the middle of a reply.
    PeerConnection Play(const Script& script, Pace pace = Pace::kAtOnce) {
        PeerConnection peer;
        for (const std::vector<Step>& steps : script) {
            if (peer) {
                EXPECT_EQ(peer.ReadUntilClose(), "");
            }
            peer = m_listener.Accept();
            platform::SetSocketOption(peer.Get(), platform::SocketOption::kNoDelay, 1);
            for (const auto& [request, reply] : steps) {
                EXPECT_EQ(peer.Read(request.size()), request);
                const size_t nPiece = pace == Pace::kAtOnce ? reply.size() : 1;
                for (size_t i = 0; i < reply.size() && peer.Send(reply.substr(i, nPiece));) {
                    i += nPiece;
                }
            }
        }
        return peer;
    }

    const std::string m_basic = "Basic "s + kBasicValue;
    // A real proxy checks what is in these two.
    const std::string m_hello = NtlmNegotiation().value();
    const std::string m_answer = NtlmAuthorization(kUser, kPassword, kChallenge).value();
    const std::string m_challenge = "NTLM " + kChallenge;
};

TEST_F(ScriptedProxy, ATunnelBeginsExactlyAfterTheLastReplyHoweverThatIsCut) {
    const std::vector<Step> refused = {{ConnectRequest(), kForbidden}};
    const std::string page(20000, 'x');
    const Case cases[] = {
        {"open", WNET_PROXY_HTTP, {{{ConnectRequest(), kOk}}}},
        {"a length that means nothing",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), "HTTP/1.0 200\nContent-Length: 3\n\n"}}}},
        {"Basic after a long page",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), Demand("BASIC", "Content-Length: 20000\r\n") + page}},
          {{ConnectRequest(m_basic), kOk}}}},
        {"NTLM before Basic",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), Demand("Basic", "Proxy-Authenticate: NTLM\r\n")}},
          {{ConnectRequest(m_hello), Demand(m_challenge, kChunked) + kChunks},
           {ConnectRequest(m_answer), kOk}}}},
        {"GET after an unknown scheme",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), Demand("basic")}},
          {{GetRequest(), "HTTP/1.1 200 OK\r\n" + kChunked + "\r\n" + kChunks}}}},
        {"GET with Basic",
         WNET_PROXY_HTTP,
         {refused,
          {{GetRequest(), Demand("Basic")}},
          {{GetRequest(m_basic), Echo("200", m_basic)}}}},
        {"GET with NTLM",
         WNET_PROXY_HTTP,
         {refused,
          {{GetRequest(), Demand("NTLM")}},
          {{GetRequest(m_hello, ""),
            Demand(m_challenge, "content-length:4 \r\nX-Seen: " + m_hello + "\r\n") + "page"},
           {GetRequest(m_answer), Echo("200", m_answer)}}}},
        {"SOCKS4", WNET_PROXY_SOCKS4, {{{kSocks4Connect, kSocks4Grant}}}},
        {"SOCKS5 with a login",
         WNET_PROXY_SOCKS5,
         {{kAskLogin, {kLogin, "\1\0"s}, {kSocks5Connect, kSocks5Grant}}}},
        {"SOCKS5, a name", WNET_PROXY_SOCKS5, {{kNoLogin, {kSocks5Connect, kSocks5GrantByName}}}},
        {"SOCKS5, IPv6",
         WNET_PROXY_SOCKS5,
         {{kNoLogin, {kSocks5Connect, "\5\0\0\4"s + std::string(18, '6')}}}},
    };
    for (auto [pszName, dwType, script] : cases) {
        SCOPED_TRACE(pszName);
        script.back().back().reply += "\r\nfirst";
        for (const Pace pace : {Pace::kAtOnce, Pace::kByteByByte}) {
            auto created = BeginCreate(dwType);
            PeerConnection peer = Play(script, pace);
            const uint32_t dwSock = created.get();
            ASSERT_NE(dwSock, 0U);
            ASSERT_EQ(Receive(dwSock, 7), "\r\nfirst");
            EXPECT_EQ(Send(dwSock, "second"), WNET_OK);
            EXPECT_EQ(peer.Read(6), "second");
            m_pNet->CloseTcpSock(dwSock);
        }
    }
    EXPECT_GT(Logged("CONNECT 127.0.0.1:8200 HTTP/1.1"), 0U);
    EXPECT_GT(Logged("Proxy-Authorization: "), 0U);
}

TEST_F(ScriptedProxy, ARefusalOrAnUnusableReplyFailsAndHangsUp) {
    const std::vector<Step> refused = {{ConnectRequest(), kForbidden}};
    const auto challenged = [this](const std::string& reply) {
        return Script{{{ConnectRequest(), Demand("NTLM")}}, {{ConnectRequest(m_hello), reply}}};
    };
    const Case cases[] = {
        {"no form", WNET_PROXY_HTTP, {refused, {{GetRequest(), "HTTP/1.1 2000 OK\r\n\r\n"}}, {}}},
        {"wrong password",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), Demand("Basic")}},
          {{ConnectRequest(m_basic), Echo("407", m_basic)}}}},
        {"a long head",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), "HTTP/1.1 200 " + std::string(10223, 'x') + "\r\n\r\n"}}}},
        {"a challenge in the body", WNET_PROXY_HTTP,
         challenged(Demand("NTLM", "Content-Length: 63\r\n") + m_challenge + "\r\n")},
        {"a long challenge", WNET_PROXY_HTTP, challenged(Demand("NTLM " + std::string(1024, 'A')))},
        {"a short challenge", WNET_PROXY_HTTP, challenged(Demand("NTLM AAAA"))},
        {"a long body", WNET_PROXY_HTTP,
         challenged(Demand(m_challenge, kChunked) + "FFFFFFFF\r\n")},
        {"a bad chunk", WNET_PROXY_HTTP, challenged(Demand(m_challenge, kChunked) + "1\r\nab\r\n")},
        {"a bad length", WNET_PROXY_HTTP,
         challenged(Demand(m_challenge, "Content-Length: -1\r\n"))},
        {"SOCKS4", WNET_PROXY_SOCKS4, {{{kSocks4Connect, "\0\x5B\0\0\0\0\0\0"s}}}},
        {"no method", WNET_PROXY_SOCKS5, {{{kGreeting, "\x05\xFF"}}}},
        {"no login", WNET_PROXY_SOCKS5, {{kAskLogin, {kLogin, "\1\1"}}}},
        {"no route", WNET_PROXY_SOCKS5, {{kNoLogin, {kSocks5Connect, "\5\5\0\1\0\0\0\0\0\0"s}}}},
        {"no address", WNET_PROXY_SOCKS5, {{kNoLogin, {kSocks5Connect, "\5\0\0\2\0\0\0\0\0\0"s}}}},
    };
    for (const auto& [pszName, dwType, script] : cases) {
        SCOPED_TRACE(pszName);
        auto created = BeginCreate(dwType);
        PeerConnection peer = Play(script);
        ASSERT_EQ(created.get(), 0U);
        EXPECT_EQ(peer.ReadUntilClose(), "");
    }
}

TEST_F(ScriptedProxy, ARefusalIsLoggedUnlessItQuotesTheCredentials) {
    const std::string escaped = m_basic.substr(0, m_basic.find('=')) + "%3D";
    for (const std::string& reason : {"account locked"s, escaped, std::string(kPassword)}) {
        auto created = BeginCreate(WNET_PROXY_HTTP);
        Play({{{ConnectRequest(), Demand("Basic")}},
              {{ConnectRequest(m_basic), Demand("Basic", "X-Why: " + reason + "\r\n")}}});
        EXPECT_EQ(created.get(), 0U);
    }
    const std::string line =
        "Basic authentication is failed,The received data packets as follows:\r\n";
    EXPECT_EQ(Logged(line + Demand("Basic", "X-Why: account locked\r\n")), 1U);
    EXPECT_EQ(Logged(line + "HTTP status 407"), 2U);
}

TEST_F(ScriptedProxy, AReplyThatIsCutShortAnywhereFails) {
    const Case cases[] = {
        {"CONNECT", WNET_PROXY_HTTP, {{{ConnectRequest(), kOk}}}},
        {"GET",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), kForbidden}},
          {{GetRequest(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}}},
        {"SOCKS4", WNET_PROXY_SOCKS4, {{{kSocks4Connect, kSocks4Grant}}}},
        {"SOCKS5", WNET_PROXY_SOCKS5, {{kNoLogin, {kSocks5Connect, kSocks5Grant}}}},
    };
    for (auto [pszName, dwType, script] : cases) {
        for (std::string& reply = script.back().back().reply; !reply.empty();) {
            reply.pop_back();
            auto created = BeginCreate(dwType);
            Play(script);
            ASSERT_EQ(created.get(), 0U) << pszName << " after " << reply.size() << " bytes";
        }
    }
}

// Sockets may join the pieces of a reply, so every cut is also tried without them.
TEST(HttpReply, NeverAsksForAByteBeyondItsEnd) {
    const std::string head = Demand("NTLM", kChunked);
    for (size_t n = 0; n <= head.size(); ++n) {
        const size_t nMissing = HttpHeadBytesMissing(head.substr(0, n));
        EXPECT_EQ(nMissing == 0, n == head.size()) << n;
        EXPECT_LE(n + nMissing, head.size());
    }
    for (size_t n = 0; n <= kChunks.size(); ++n) {
        const size_t nMissing = HttpBodyBytesMissing(head, kChunks.substr(0, n)).value();
        EXPECT_EQ(nMissing == 0, n == kChunks.size()) << n;
        EXPECT_LE(n + nMissing, kChunks.size());
    }
}

TEST_F(ScriptedProxy, TextsThatFillTheirFieldsAreSentWhole) {
    WNET_PROXY_INFO proxy = Proxy(WNET_PROXY_HTTP, m_listener.Port());
    std::string("127.0.0.1").append(32, ' ').copy(proxy.szHost, sizeof(proxy.szHost));
    std::ranges::fill(proxy.szUser, 'u');
    std::ranges::fill(proxy.szPassword, 'p');
    std::string basic = "dTpw";
    for (int i = 0; i < 21; ++i) {
        basic.insert(0, "dXV1").append("cHBw");
    }
    const std::string login = "\1\100" + std::string(64, 'u') + "\100" + std::string(64, 'p');
    const Case cases[] = {
        {"Basic",
         WNET_PROXY_HTTP,
         {{{ConnectRequest(), Demand("Basic")}}, {{ConnectRequest("Basic " + basic), kOk}}}},
        {"SOCKS5",
         WNET_PROXY_SOCKS5,
         {{kAskLogin, {login, "\1\0"s}, {kSocks5Connect, kSocks5Grant}}}},
    };
    for (const auto& [pszName, dwType, script] : cases) {
        SCOPED_TRACE(pszName);
        proxy.type = dwType;
        auto tested = std::async(std::launch::async, [&] {
            return m_pNet->TestProxy(&proxy, "127.0.0.1", kDestinationPort);
        });
        EXPECT_EQ(Play(script).ReadUntilClose(), "");
        EXPECT_EQ(tested.get(), WNET_OK);
    }
}

TEST_F(ScriptedProxy, BadArgumentsFailBeforeAnythingIsSent) {
    const WNET_PROXY_INFO proxy = Proxy(WNET_PROXY_HTTP, m_listener.Port());
    for (const char* pszHost : {"a:1 HTTP/1.1\r\nX-Evil: b", "a b", "a/b", "a@b", ""}) {
        EXPECT_EQ(m_pNet->TestProxy(&proxy, pszHost, kDestinationPort), WNET_ERR_FAIL) << pszHost;
    }
    EXPECT_EQ(m_pNet->TestProxy(&proxy, nullptr, kDestinationPort), WNET_ERR_FAIL);
    Use(WNET_PROXY_SOCKS5 + 1);
    EXPECT_EQ(Create(m_listener.Port(), kPatienceMs), 0U);
    EXPECT_FALSE(m_listener.IsReadable());
}

TEST_F(ScriptedProxy, ARelayWithoutAnAddressIsAtTheProxyAndOneWithANameIsNone) {
    Use(WNET_PROXY_SOCKS5);
    UdpPeer relay(0x1000);
    UdpPeer destination(kDestinationPort);
    const std::string header = "\0\0\0\x01\x7F\0\0\x01\x20\x08"s;

    for (const bool bGranted : {true, false}) {
        auto created = std::async(std::launch::async, [this] { return CreateUdp(); });
        const std::string reply = bGranted ? "\5\0\0\1\0\0\0\0\x10\0"s : kSocks5GrantByName;
        PeerConnection control = Play({{kNoLogin, {kAssociate, reply}}});
        const uint32_t dwSock = created.get();
        EXPECT_EQ(SendUdp(dwSock, "out", kDestinationPort), WNET_OK);
        if (bGranted) {
            EXPECT_EQ(relay.Read(), header + "out");
            relay.Send(header + "back", {kLoopbackIP, kUdpPort});
            EXPECT_EQ(DataOf(NextUdp(dwSock)), "back");
            EXPECT_FALSE(control.IsReadable());
        } else {
            EXPECT_EQ(destination.Read(), "out");
        }
        m_pNet->CloseUdpSock(dwSock);
        EXPECT_EQ(control.ReadUntilClose(), "");
    }
}

}  // namespace
}  // namespace test
