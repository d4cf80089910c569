#include "wnetwork/proxy/base64.h"

#include <algorithm>

namespace WNET_NETWORK {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

constexpr size_t kGroupBytes = 3;
constexpr size_t kGroupChars = 4;
constexpr size_t kCharBits = 6;

}  // namespace

int CBase64::Encode(std::span<const uint8_t> bytes, std::span<char> text) {
    if (text.size() < EncodedLength(bytes.size())) return -1;
    size_t nWritten = 0;
    while (!bytes.empty()) {
        const size_t nTaken = std::min(bytes.size(), kGroupBytes);
        uint32_t dwGroup = 0;
        for (size_t i = 0; i < kGroupBytes; ++i) {
            dwGroup = dwGroup << 8 | (i < nTaken ? bytes[i] : 0);
        }
        for (size_t i = 0; i < kGroupChars; ++i) {
            const uint32_t dwBits = dwGroup >> kCharBits * (kGroupChars - 1 - i);
            text[nWritten++] = i <= nTaken ? kAlphabet[dwBits % kAlphabet.size()] : kPad;
        }
        bytes = bytes.subspan(nTaken);
    }
    return static_cast<int>(nWritten);
}

int CBase64::Decode(std::string_view text, std::span<uint8_t> bytes) {
    if (bytes.size() < text.size() * kGroupBytes / kGroupChars) return -1;
    int nWritten = 0;
    int nPads = 0;
    for (; text.size() >= kGroupChars; text.remove_prefix(kGroupChars)) {
        uint32_t dwGroup = 0;
        for (const char ch : text.substr(0, kGroupChars)) {
            const size_t nValue = kAlphabet.find(ch);
            dwGroup = dwGroup << kCharBits | (nValue < kAlphabet.size() ? nValue : 0);
            nPads += ch == kPad;
        }
        for (size_t i = kGroupBytes; i-- > 0;) {
            bytes[nWritten++] = static_cast<uint8_t>(dwGroup >> 8 * i);
        }
    }
    return std::max(nWritten - nPads, 0);
}

}  // namespace WNET_NETWORK
