#include "wnetwork/proxy/httprequest.h"

#include <algorithm>
#include <array>

#include "baselib/ascii.h"
#include "baselib/byteorder.h"
#include "platform/network.h"
#include "wnetwork/proxy/base64.h"
#include "wnetwork/proxy/ntlmauth.h"

namespace WNET_NETWORK {
namespace {

constexpr size_t kMaxWorkstationLength = 49;
constexpr size_t kMaxNtlmTextLength = 1019;

using NtlmText = std::array<char, kMaxNtlmTextLength>;

bool IsHostCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           std::string_view(".-_:[]").find(ch) != std::string_view::npos;
}

std::string Workstation() {
    std::string name = platform::HostName().value_or("").substr(0, kMaxWorkstationLength);
    std::ranges::transform(name, name.begin(), VIDIZAVO::ToUpperAscii);
    return name;
}

std::optional<std::string> NtlmToken(const NtlmText& text, int nLength) {
    if (nLength <= 0) return std::nullopt;
    return "NTLM " + std::string(text.data(), nLength);
}

}  // namespace

std::optional<std::string> HttpAuthority(std::string_view host, uint16_t wPort) {
    if (host.empty() || !std::ranges::all_of(host, IsHostCharacter)) return std::nullopt;
    return std::string(host) + ':' + std::to_string(wPort);
}

std::string HttpRequest(HttpForm form, const std::string& authority,
                        std::optional<std::string_view> authorization) {
    const std::string credentials =
        authorization ? "Proxy-Authorization: " + std::string(*authorization) + "\r\n" : "";
    if (form == HttpForm::kConnect) {
        return "CONNECT " + authority + " HTTP/1.1\r\n" + credentials + "\r\n";
    }
    const char* pszPath = form == HttpForm::kGetProbe ? "/httpproxy.ack" : "/";
    return "GET http://" + authority + pszPath + " HTTP/1.1\r\nHost: " + authority + "\r\n" +
           credentials +
           "Accept: */*\r\nContent-Type: text/html\r\nProxy-Connection: Keep-Alive\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
    const std::string credentials = std::string(user) + ':' + std::string(password);
    std::string encoded(CBase64::EncodedLength(credentials.size()), '\0');
    CBase64::Encode(VIDIZAVO::AsBytes(credentials), encoded);
    return "Basic " + encoded;
}

std::optional<std::string> NtlmNegotiation() {
    NtlmText text{};
    return NtlmToken(text, CNtlmAuth::BuildNegotiateMessage({}, Workstation(), text));
}

std::optional<std::string> NtlmAuthorization(std::string_view user, std::string_view password,
                                             std::string_view challenge) {
    NtlmText text{};
    return NtlmToken(text, CNtlmAuth::BuildAuthenticateMessage(user, password, {}, Workstation(),
                                                               challenge, text));
}

}  // namespace WNET_NETWORK
