// The digits of a number, without sign or padding. Internal to the formatter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/formatspec.h"

namespace platform {

class NumberText {
public:
    // For the types d, i, u, o, x and X.
    NumberText(uint64_t nMagnitude, char chType);

    // For the types a, e, f and g in either case. The precision is limited to kMaxPrecision.
    NumberText(double magnitude, const FormatSpec& spec);

    std::string_view View() const { return {m_text, m_nLength}; }

private:
    static constexpr int kMaxPrecision = 512;
    // The whole part of the largest double, with point and exponent.
    static constexpr size_t kMaxOtherCharacters = 320;

    template <typename... Args>
    void Convert(Args... args);
    void ConvertKeepingZeros(double magnitude, int nSignificant);
    void EnsurePoint(char chExponent);
    void MatchCase(char chType);

    char m_text[kMaxPrecision + kMaxOtherCharacters];
    size_t m_nLength = 0;
};

}  // namespace platform
