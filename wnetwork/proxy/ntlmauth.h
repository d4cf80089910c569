#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "wnetwork/proxy/des.h"

namespace WNET_NETWORK {

// The client's side of NTLM version 1, which is weak: whoever sees an exchange can work out the
// password's hash. Texts are in the ANSI code page.
class CNtlmAuth {
public:
    // A hash of 16 bytes, then zeros: three DES keys.
    using PaddedHash = std::array<uint8_t, 21>;
    using Response = std::array<uint8_t, 24>;

    // Both write the message in Base64, without a terminator, and return its length; 0 when it
    // cannot be built or does not fit.
    static int BuildNegotiateMessage(std::string_view domain, std::string_view host,
                                     std::span<char> output);
    // The challenge is in Base64. An empty domain stands for its target name. An empty password
    // fails.
    static int BuildAuthenticateMessage(std::string_view user, std::string_view password,
                                        std::string_view domain, std::string_view host,
                                        std::string_view challenge, std::span<char> output);

    // Both write 16 bytes and return 0. Without room LmHash gives 1; NtHash gives -1, also for a
    // password that is empty or too long.
    static int LmHash(std::string_view password, std::span<uint8_t> output);
    static int NtHash(std::string_view password, std::span<uint8_t> output);

    static Response DesResponse(const PaddedHash& hash, const DesBlock& challenge);
    static DesKey MakeDesKey(std::span<const uint8_t, 7> bits);
};

}  // namespace WNET_NETWORK
