#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace WNET_NETWORK {

// RFC 4648, with padding. No terminator is written. Both directions give the length of the result,
// or -1 when the output is too small.
class CBase64 {
public:
    static constexpr size_t EncodedLength(size_t nBytes) { return (nBytes + 2) / 3 * 4; }

    static int Encode(std::span<const uint8_t> bytes, std::span<char> text);

    // Needs room for three quarters of the text, padding included. An incomplete last group is
    // ignored, and a character outside the alphabet counts as zero bits.
    static int Decode(std::string_view text, std::span<uint8_t> bytes);
};

}  // namespace WNET_NETWORK
