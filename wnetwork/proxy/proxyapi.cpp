#include "wnetwork/proxy/proxyapi.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/byteorder.h"
#include "baselib/netutil.h"
#include "baselib/textutil.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/proxy/httpreply.h"
#include "wnetwork/proxy/httprequest.h"
#include "wnetwork/proxy/proxyconnection.h"
#include "wnetwork/proxy/socksmessages.h"

namespace WNET_NETWORK {

using platform::Endpoint;
using platform::UniqueSocket;
using VIDIZAVO::AsBytes;
using VIDIZAVO::AsText;
using VIDIZAVO::InetAddr;
using VIDIZAVO::TextOfField;

namespace {

constexpr size_t kMaxSocks4DestinationLength = 1014;

Endpoint AddressOf(const WNET_PROXY_INFO& proxy) {
    return {InetAddr(TextOfField(proxy.szHost)), proxy.wPort};
}

// The start of a Proxy-Authorization value's Base64 text, as far as no escaping would change it.
std::string_view TelltaleOf(std::string_view authorization) {
    const std::string_view encoded = authorization.substr(authorization.find(' ') + 1);
    return encoded.substr(0, encoded.find_first_of("+/="));
}

// A way to ask for the tunnel, with the log lines in which the two ways differ.
struct HttpMethod {
    HttpForm request;
    HttpForm negotiation;
    const char* pszOpenFormat;          // the socket
    const char* pszNoReconnectText;     // no arguments
    const char* pszBasicRefusedFormat;  // the reply
};

// Each log text whole on its line, so that it can be found.
// clang-format off
constexpr HttpMethod kHttpMethods[] = {
    {HttpForm::kConnect, HttpForm::kConnect,
     "It does not require certification,Exit Function HttpCreateProxyChannel And returns socket:%d\r\n",
     "Recreate socket failed, Exit Function HttpCreateProxyChannel\r\n",
     "Basic authentication is failed,The received data packets as follows:\r\n%s\r\n"},
    {HttpForm::kGetProbe, HttpForm::kGetNegotiate,
     "It does not require certification,Exit Function HttpCreateProxyChannel and return socket:%d\r\n",
     "Recreate socket failed,Exit Function HttpCreateProxyChannel\r\n",
     "Basic authentication fails,The received data packets as follows:\r\n%s\r\n"},
};
// clang-format on

// One attempt at a tunnel through an HTTP proxy.
class HttpConnector {
public:
    HttpConnector(const WNET_PROXY_INFO& proxy, std::string authority)
        : m_proxy(proxy), m_authority(std::move(authority)) {}

    UniqueSocket Run() { return Connect() && Negotiate() ? m_link.Release() : UniqueSocket(); }

private:
    enum class Outcome { kReplied, kNotSent, kNoReply };

    bool Connect();
    bool Reconnect(const HttpMethod& method);
    bool Negotiate();
    bool AuthenticateBasic(const HttpMethod& method);
    bool AuthenticateNtlm(const HttpMethod& method);
    bool AnswerChallenge(const HttpMethod& method, std::string_view challenge);

    // Reads only the head, since most replies end their connection anyway.
    Outcome Exchange(HttpForm form, std::optional<std::string_view> authorization = {});
    bool HeadQuotesCredentials() const;
    bool SkipBody();
    bool EnterTunnel(const HttpMethod& method);

    const WNET_PROXY_INFO& m_proxy;
    const std::string m_authority;
    ProxyConnection m_link;
    std::string m_head;                    // of the last reply; empty unless it came whole
    std::vector<std::string> m_telltales;  // of the credentials sent so far
    // The last exchange as the log may show it. Never a body: error pages quote the request.
    std::string m_shownRequest;
    std::string m_shownReply;
};

bool HttpConnector::Connect() {
    if (!m_link.Open()) return false;
    WNET_LOG("Create socket:%d succefully!\r\n", m_link.SocketNumber());
    const bool bConnected = m_link.Connect(AddressOf(m_proxy));
    const std::string host(TextOfField(m_proxy.szHost));
    if (bConnected) {
        WNET_LOG("Establish a connection to the proxy server %s:%d successfully!\r\n", host.c_str(),
                 m_proxy.wPort);
    } else {
        WNET_LOG("Establish a connection to the proxy server %s:%d failed!\r\n", host.c_str(),
                 m_proxy.wPort);
    }
    return bConnected;
}

bool HttpConnector::Reconnect(const HttpMethod& method) {
    WNET_LOG("Close socket:%d\r\n", m_link.SocketNumber());
    m_link.Close();
    if (m_link.Open() && m_link.Connect(AddressOf(m_proxy))) return true;
    WNET_LOG(method.pszNoReconnectText);
    return false;
}

bool HttpConnector::Negotiate() {
    for (const HttpMethod& method : kHttpMethods) {
        const Outcome outcome = Exchange(method.request);
        if (outcome == Outcome::kNoReply) {
            WNET_LOG("Failed to receive data,Exit Function HttpCreateProxyChannel!\r\n");
        }
        if (outcome != Outcome::kReplied) return false;

        if (HttpStatusOf(m_head) == kHttpOk) {
            if (!EnterTunnel(method)) return false;
            WNET_LOG(method.pszOpenFormat, m_link.SocketNumber());
            return true;
        }

        if (!Reconnect(method)) return false;
        switch (OfferedAuthScheme(m_head)) {
            case AuthScheme::kNtlm:
                return AuthenticateNtlm(method);
            case AuthScheme::kBasic:
                return AuthenticateBasic(method);
            case AuthScheme::kNone:
                break;
        }
    }
    return false;
}

bool HttpConnector::AuthenticateBasic(const HttpMethod& method) {
    WNET_LOG("Enter Basic Certification stage\r\n");
    const auto token =
        BasicAuthorization(TextOfField(m_proxy.szUser), TextOfField(m_proxy.szPassword));
    if (Exchange(method.request, token) == Outcome::kNotSent) {
        WNET_LOG(
            "Send a basic authentication request fails,Authentication request follows:\r\n%s\r\n",
            m_shownRequest.c_str());
        return false;
    }
    const bool bOpen = EnterTunnel(method);
    if (bOpen) {
        WNET_LOG(
            "Basic authentication is successful,The received data packets as follows:\r\n%s\r\n",
            m_shownReply.c_str());
    } else {
        WNET_LOG(method.pszBasicRefusedFormat, m_shownReply.c_str());
    }
    return bOpen;
}

bool HttpConnector::AuthenticateNtlm(const HttpMethod& method) {
    WNET_LOG("Enter NTLM Certification stage\r\n");
    const auto token = NtlmNegotiation();
    if (!token) return false;
    const Outcome outcome = Exchange(method.negotiation, *token);
    if (outcome == Outcome::kNotSent) {
        WNET_LOG("Send Challenge package fails,Exit Function HttpCreateProxyChannel\r\n");
        return false;
    }
    if (outcome == Outcome::kNoReply || !SkipBody()) {
        WNET_LOG("Failure to receive a response packet!Exit Function HttpCreateProxyChannel\r\n");
        return false;
    }
    if (method.negotiation == HttpForm::kGetNegotiate) {
        WNET_LOG("Receiving a response packet success,Response packet as follows:\r\n%s\r\n",
                 m_shownReply.c_str());
    }
    const auto challenge = NtlmChallengeOf(m_head);
    return challenge && AnswerChallenge(method, *challenge);
}

bool HttpConnector::AnswerChallenge(const HttpMethod& method, std::string_view challenge) {
    const auto token =
        NtlmAuthorization(TextOfField(m_proxy.szUser), TextOfField(m_proxy.szPassword), challenge);
    if (!token) {
        WNET_LOG("Secondary challenge package fails,Exit Function HttpCreateProxyChannel\r\n");
        return false;
    }
    if (Exchange(method.request, *token) == Outcome::kNotSent) {
        WNET_LOG(
            "The package fails to send the second challenge,Second challenge packet as follows:\r\n%s\r\n",
            m_shownRequest.c_str());
        return false;
    }
    const bool bOpen = EnterTunnel(method);
    if (bOpen) {
        WNET_LOG(
            "Receiving the second response packet success,Secondary response packet as follows:\r\n%s\r\n",
            m_shownReply.c_str());
    } else {
        WNET_LOG(
            "Receiving the second response packet fails,Secondary response packet as follows:\r\n%s\r\n",
            m_shownReply.c_str());
    }
    return bOpen;
}

HttpConnector::Outcome HttpConnector::Exchange(HttpForm form,
                                               std::optional<std::string_view> authorization) {
    m_head.clear();
    m_shownReply.clear();
    // The log shows that a Proxy-Authorization line went out, never its value.
    m_shownRequest = HttpRequest(form, m_authority, authorization ? "" : authorization);
    if (authorization) m_telltales.emplace_back(TelltaleOf(*authorization));
    WNET_LOG("The following data is sent:\r\n%s\r\n", m_shownRequest.c_str());
    if (!m_link.Send(AsBytes(HttpRequest(form, m_authority, authorization)))) {
        return Outcome::kNotSent;
    }
    if (!m_link.Receive([](auto received) { return HttpHeadBytesMissing(AsText(received)); })) {
        return Outcome::kNoReply;
    }
    m_head = AsText(m_link.Reply());
    // All or nothing, since a gap in a well-known text would give away what stood there.
    m_shownReply =
        HeadQuotesCredentials() ? "HTTP status " + std::to_string(HttpStatusOf(m_head)) : m_head;
    WNET_LOG("The following data is received:\r\n%s\r\n", m_shownReply.c_str());
    return Outcome::kReplied;
}

bool HttpConnector::HeadQuotesCredentials() const {
    if (m_telltales.empty()) return false;
    const auto quotes = [this](std::string_view text) {
        return m_head.find(text) != std::string::npos;
    };
    const std::string_view password = TextOfField(m_proxy.szPassword);
    return std::ranges::any_of(m_telltales, quotes) || (!password.empty() && quotes(password));
}

bool HttpConnector::SkipBody() {
    return m_link.Receive([this](auto received) {
        return HttpBodyBytesMissing(m_head, AsText(received).substr(m_head.size()));
    });
}

bool HttpConnector::EnterTunnel(const HttpMethod& method) {
    if (HttpStatusOf(m_head) != kHttpOk) return false;
    // A granted CONNECT has no body, whatever its headers say (RFC 9110, section 9.3.6).
    return method.request == HttpForm::kConnect || SkipBody();
}

bool LogInToSocks5(ProxyConnection& link, const WNET_PROXY_INFO& proxy) {
    if (!link.Exchange(Socks5Greeting(), kSocks5ShortReplySize)) return false;
    const Socks5Method method = Socks5MethodOf(link.Reply());
    if (method != Socks5Method::kPassword) return method == Socks5Method::kNone;
    const auto login = Socks5Login(TextOfField(proxy.szUser), TextOfField(proxy.szPassword));
    return login && link.Exchange(*login, kSocks5ShortReplySize) && IsSocks5Success(link.Reply());
}

// Leaves the grant as the link's reply.
bool AskSocks5(ProxyConnection& link, const WNET_PROXY_INFO& proxy, Socks5Command command,
               Endpoint address) {
    return link.Open() && link.Connect(AddressOf(proxy)) && LogInToSocks5(link, proxy) &&
           link.Send(Socks5Request(command, address)) && link.Receive(Socks5GrantBytesMissing);
}

}  // namespace

UniqueSocket CreateProxyChannel(const WNET_PROXY_INFO& proxy, std::string_view destination,
                                uint16_t wPort) {
    switch (proxy.type) {
        case WNET_PROXY_HTTP:
            return HttpCreateProxyChannel(proxy, destination, wPort);
        case WNET_PROXY_SOCKS4:
            return Socks4CreateChannel(proxy, destination, wPort);
        case WNET_PROXY_SOCKS5:
            return Socks5CreateChannel(proxy, destination, wPort);
        default:
            return {};
    }
}

UniqueSocket HttpCreateProxyChannel(const WNET_PROXY_INFO& proxy, std::string_view destination,
                                    uint16_t wPort) {
    auto authority = HttpAuthority(destination, wPort);
    if (!authority) return {};
    WNET_LOG("Enter function HttpCreateProxyChannel!\r\n");
    return HttpConnector(proxy, std::move(*authority)).Run();
}

UniqueSocket Socks4CreateChannel(const WNET_PROXY_INFO& proxy, std::string_view destination,
                                 uint16_t wPort) {
    if (destination.size() > kMaxSocks4DestinationLength) return {};
    ProxyConnection link;
    const bool bOpen =
        link.Open() && link.Connect(AddressOf(proxy)) &&
        link.Exchange(Socks4Request({InetAddr(destination), wPort}), kSocks4ReplySize) &&
        IsSocks4Grant(link.Reply());
    return bOpen ? link.Release() : UniqueSocket();
}

UniqueSocket Socks5CreateChannel(const WNET_PROXY_INFO& proxy, std::string_view destination,
                                 uint16_t wPort) {
    ProxyConnection link;
    if (!AskSocks5(link, proxy, Socks5Command::kConnect, {InetAddr(destination), wPort})) return {};
    return link.Release();
}

UniqueSocket Socks5UdpAssociate(uint16_t wBindPort, const WNET_PROXY_INFO& proxy, Endpoint& relay) {
    ProxyConnection link;
    if (!AskSocks5(link, proxy, Socks5Command::kUdpAssociate, {VIDIZAVO::kAnyIP, wBindPort})) {
        return {};
    }
    const auto granted = Socks5RelayOf(link.Reply());
    if (!granted) return {};
    relay = *granted;
    // A relay that listens on all of its host's addresses is reached where the proxy is.
    if (relay.dwIP == VIDIZAVO::kAnyIP) relay.dwIP = AddressOf(proxy).dwIP;
    return link.Release();
}

}  // namespace WNET_NETWORK
