#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace VIDIZAVO {

inline constexpr int kOctal = 8;
inline constexpr int kDecimal = 10;
inline constexpr int kHexadecimal = 16;

// Nothing unless the whole text is a number that fits: no blank, plus sign or "0x" is skipped.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int nRadix = kDecimal) {
    Number number = 0;
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, number, nRadix);
    if (error != std::errc() || pStop != pEnd) return std::nullopt;
    return number;
}

}  // namespace VIDIZAVO
