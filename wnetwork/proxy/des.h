// DES and triple DES (FIPS 46-3) on single blocks. Here for NTLM, and written for clarity, not
// speed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace WNET_NETWORK {

inline constexpr size_t kDesBlockSize = 8;

using DesBlock = std::array<uint8_t, kDesBlockSize>;

// The lowest bit of each byte is ignored.
using DesKey = DesBlock;

struct DesContext {
    using Subkeys = std::array<uint64_t, 16>;

    Subkeys encryption;
    Subkeys decryption;
};

void DesSetKey(DesContext& context, const DesKey& key);
DesBlock DesCryptEcb(const DesContext& context, const DesBlock& block);
DesBlock DesDecryptEcb(const DesContext& context, const DesBlock& block);

// Encrypts with the first key, decrypts with the second and encrypts with the third.
using TripleDesContext = std::array<DesContext, 3>;

// With two keys the first is also the third.
void TripleDesSetKeys(TripleDesContext& context, const DesKey& first, const DesKey& second);
void TripleDesSetKeys(TripleDesContext& context, const DesKey& first, const DesKey& second,
                      const DesKey& third);
DesBlock TripleDesCryptEcb(const TripleDesContext& context, const DesBlock& block);
DesBlock TripleDesDecryptEcb(const TripleDesContext& context, const DesBlock& block);

// Block by block, the last one padded with zeros. The length of the output, or nothing when it has
// no room.
std::optional<size_t> TripleDesCryptBuffer(const TripleDesContext& context,
                                           std::span<const uint8_t> input,
                                           std::span<uint8_t> output);
std::optional<size_t> TripleDesDecryptBuffer(const TripleDesContext& context,
                                             std::span<const uint8_t> input,
                                             std::span<uint8_t> output);

}  // namespace WNET_NETWORK
