// The requests that ask an HTTP proxy for a tunnel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace WNET_NETWORK {

enum class HttpForm {
    kConnect,
    kGetProbe,      // for a proxy that does not allow CONNECT
    kGetNegotiate,  // opens NTLM for the probe
};

// "host:port". Nothing for a text that is no host, since it could change what a request says.
std::optional<std::string> HttpAuthority(std::string_view host, uint16_t wPort);

// It has a Proxy-Authorization line when a value is given, even an empty one.
std::string HttpRequest(HttpForm form, const std::string& authority,
                        std::optional<std::string_view> authorization);

// The values of that line. NTLM gives nothing when its message cannot be built.
std::string BasicAuthorization(std::string_view user, std::string_view password);
std::optional<std::string> NtlmNegotiation();
std::optional<std::string> NtlmAuthorization(std::string_view user, std::string_view password,
                                             std::string_view challenge);

}  // namespace WNET_NETWORK
