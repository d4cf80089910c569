// Letter case and white space in protocol words and keys, where the host's locale must have no say.
#pragma once

#include <algorithm>
#include <string_view>

namespace VIDIZAVO {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

constexpr char ToUpperAscii(char ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

constexpr char ToLowerAscii(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

constexpr bool EqualsIgnoringCase(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, {}, ToLowerAscii, ToLowerAscii);
}

}  // namespace VIDIZAVO
