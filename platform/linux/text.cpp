/*
 * Converts between UTF-8 and wide text that holds one Unicode character per wchar_t. TakeUtf8
 * decodes and AppendUtf8 encodes a single character, and the string conversions loop over these
 * two, so both directions share one set of tables and one test of what a character is. Malformed
 * input does not stop a conversion but turns into U+FFFD. WideToUtf8In alone can fail, when its
 * buffer is too small.
 */
#include "platform/text.h"

#include <bit>

#include "platform/linux/utf8.h"

namespace platform {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr wchar_t kFirstSurrogate = 0xD800;
constexpr wchar_t kLastSurrogate = 0xDFFF;
constexpr wchar_t kLastCharacter = 0x10FFFF;

constexpr size_t kLongestSequence = 4;
constexpr int kTrailBits = 6;
constexpr int kTrailMask = 0x3F;
constexpr int kTrailMark = 0x80;

// Both by the number of trail bytes.
constexpr int kLeadMark[kLongestSequence] = {0x00, 0xC0, 0xE0, 0xF0};
// Decoding rejects anything smaller as overlong: C0 80 gives 0, below the 0x80 that one trail byte
// requires.
constexpr wchar_t kSmallestValue[kLongestSequence] = {0, 0x80, 0x800, 0x10000};

bool IsCharacter(wchar_t ch) {
    return ch >= 0 && ch <= kLastCharacter && (ch < kFirstSurrogate || ch > kLastSurrogate);
}

}  // namespace

std::optional<wchar_t> TakeUtf8(std::string_view& text) {
    const auto nLead = static_cast<uint8_t>(text.front());
    text.remove_prefix(1);
    // The leading one bits give the length: 0 for ASCII, 3 for E2. A stray trail byte gives 1.
    const size_t nLength = std::countl_one(nLead);
    if (nLength == 0) return nLead;

    const size_t nTrail = nLength - 1;
    if (nTrail == 0 || nLength > kLongestSequence || nTrail > text.size()) return std::nullopt;
    // E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    wchar_t ch = nLead - kLeadMark[nTrail];
    for (const uint8_t nByte : text.substr(0, nTrail)) {
        if ((nByte & ~kTrailMask) != kTrailMark) return std::nullopt;
        ch = ch << kTrailBits | (nByte & kTrailMask);
    }
    if (ch < kSmallestValue[nTrail] || !IsCharacter(ch)) return std::nullopt;
    // Trail bytes go only with a valid sequence. After a failure the next call starts right behind
    // the lead byte, so a good character there is not lost.
    text.remove_prefix(nTrail);
    return ch;
}

void AppendUtf8(std::string& text, wchar_t ch) {
    if (!IsCharacter(ch)) ch = kReplacement;
    size_t nTrail = kLongestSequence - 1;
    // Ends at 0 at the latest, as ch is not negative by now.
    while (ch < kSmallestValue[nTrail]) {
        --nTrail;
    }
    text += static_cast<char>(kLeadMark[nTrail] | ch >> (nTrail * kTrailBits));
    while (nTrail-- > 0) {
        text += static_cast<char>(kTrailMark | (ch >> (nTrail * kTrailBits) & kTrailMask));
    }
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring result;
    result.reserve(text.size());
    while (!text.empty()) {
        result += TakeUtf8(text).value_or(kReplacement);
    }
    return result;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string result;
    result.reserve(text.size());
    for (const wchar_t ch : text) {
        AppendUtf8(result, ch);
    }
    return result;
}

std::string_view WideToUtf8In(std::span<char> buffer, std::wstring_view text) {
    std::string sequence;  // Too short ever to need the heap.
    size_t nLength = 0;
    for (const wchar_t ch : text) {
        sequence.clear();
        AppendUtf8(sequence, ch);
        // nLength never exceeds the buffer's size, so the subtraction cannot wrap. The result is
        // the whole text or nothing, though bytes already written stay in the buffer.
        if (sequence.size() > buffer.size() - nLength) return {};
        nLength += sequence.copy(&buffer[nLength], sequence.size());
    }
    return {buffer.data(), nLength};
}

std::wstring AnsiToWide(std::string_view text) {
    return Utf8ToWide(text);
}

std::string WideToAnsi(std::wstring_view text) {
    return WideToUtf8(text);
}

}  // namespace platform
