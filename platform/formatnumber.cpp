#include "platform/formatnumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <span>

namespace platform {
namespace {

constexpr int kDefaultPrecision = 6;
constexpr int kDefaultHexPrecision = 13;
constexpr int kSmallestFixedExponent = -4;

constexpr int kOctal = 8;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

// Not <cctype>, which follows the locale.
constexpr char kCaseBit = 'a' - 'A';

char LowerCase(char chLetter) {
    return static_cast<char>(chLetter | kCaseBit);
}

int RadixOf(char chType) {
    if (LowerCase(chType) == 'x') return kHexadecimal;
    return chType == 'o' ? kOctal : kDecimal;
}

}  // namespace

template <typename... Args>
void NumberText::Convert(Args... args) {
    m_nLength = std::to_chars(m_text, std::end(m_text), args...).ptr - m_text;
}

NumberText::NumberText(uint64_t nMagnitude, char chType) {
    Convert(nMagnitude, RadixOf(chType));
    MatchCase(chType);
}

NumberText::NumberText(double magnitude, const FormatSpec& spec) {
    const char chStyle = LowerCase(spec.chType);
    const bool bKeepPoint = spec.bAlternate && std::isfinite(magnitude);
    int nPrecision = std::min(spec.nPrecision, kMaxPrecision);
    if (nPrecision == FormatSpec::kNoPrecision) {
        nPrecision = chStyle == 'a' ? kDefaultHexPrecision : kDefaultPrecision;
    }

    if (chStyle == 'a') {
        Convert(magnitude, std::chars_format::hex, nPrecision);
    } else if (chStyle == 'e') {
        Convert(magnitude, std::chars_format::scientific, nPrecision);
    } else if (chStyle == 'f') {
        Convert(magnitude, std::chars_format::fixed, nPrecision);
    } else if (bKeepPoint) {
        ConvertKeepingZeros(magnitude, std::max(nPrecision, 1));
    } else {
        Convert(magnitude, std::chars_format::general, std::max(nPrecision, 1));
    }
    if (bKeepPoint) EnsurePoint(chStyle == 'a' ? 'p' : 'e');
    MatchCase(spec.chType);
}

void NumberText::ConvertKeepingZeros(double magnitude, int nSignificant) {
    // The exponent after rounding decides between the two notations.
    Convert(magnitude, std::chars_format::scientific, nSignificant - 1);
    const char* pExponent = m_text + View().find('e') + 1;
    if (*pExponent == '+') ++pExponent;
    int nExponent = 0;
    std::from_chars(pExponent, m_text + m_nLength, nExponent);
    if (nExponent >= kSmallestFixedExponent && nExponent < nSignificant) {
        Convert(magnitude, std::chars_format::fixed, nSignificant - 1 - nExponent);
    }
}

void NumberText::EnsurePoint(char chExponent) {
    if (View().find('.') != std::string_view::npos) return;
    char* pEnd = m_text + m_nLength++;
    *pEnd = '.';
    std::rotate(std::find(m_text, pEnd, chExponent), pEnd, pEnd + 1);
}

void NumberText::MatchCase(char chType) {
    if (chType == LowerCase(chType)) return;
    for (char& ch : std::span(m_text, m_nLength)) {
        if (ch >= 'a' && ch <= 'z') ch -= kCaseBit;
    }
}

}  // namespace platform
