// MD4 (RFC 1320). Long broken, and here only because NTLM is defined with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace WNET_NETWORK {

using Md4Digest = std::array<uint8_t, 16>;

struct Md4Context {
    std::array<uint32_t, 4> state;
    uint64_t nBytes;
    std::array<uint8_t, 64> block;
};

void Md4Init(Md4Context& context);
void Md4Update(Md4Context& context, std::span<const uint8_t> data);
// Clears the context.
void Md4Final(Md4Digest& digest, Md4Context& context);

Md4Digest Md4(std::span<const uint8_t> data);

}  // namespace WNET_NETWORK
