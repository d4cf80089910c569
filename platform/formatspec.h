// One conversion of a format text: what follows a '%'. Internal to the formatter.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

namespace platform {

struct FormatSpec {
    enum class Size { kDefault, kByte, kShort, kLong, k64Bits, kLongDouble };

    static constexpr int kNoPrecision = -1;

    bool bLeft = false;
    bool bPlus = false;
    bool bSpace = false;
    bool bAlternate = false;
    bool bZero = false;
    int nWidth = 0;
    int nPrecision = kNoPrecision;
    Size size = Size::kDefault;
    char chType = '\0';  // Stays 0 where the format ends early or the character is not ASCII.
};

// Reads a conversion without ever passing the format's terminator.
template <typename Char>
class FormatSpecParser {
public:
    explicit FormatSpecParser(const Char* pszAfterPercent) : m_psz(pszAfterPercent) {}

    // nextInt supplies the argument that a '*' stands for.
    template <typename NextInt>
    FormatSpec Parse(NextInt nextInt) {
        FormatSpec spec;
        while (TakeFlag(spec)) {
        }
        const int nWidth = Take("*") ? std::max(nextInt(), -INT_MAX) : TakeNumber();
        spec.bLeft |= nWidth < 0;
        spec.nWidth = nWidth < 0 ? -nWidth : nWidth;
        if (Take(".")) {
            spec.nPrecision = std::max(Take("*") ? nextInt() : TakeNumber(), spec.kNoPrecision);
        }
        spec.size = TakeSize();
        if (*m_psz > 0 && *m_psz < SCHAR_MAX) spec.chType = static_cast<char>(*m_psz++);
        return spec;
    }

    const Char* Position() const { return m_psz; }

private:
    using Size = FormatSpec::Size;

    bool Take(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (m_psz[i] != static_cast<Char>(text[i])) return false;
        }
        m_psz += text.size();
        return true;
    }

    bool TakeFlag(FormatSpec& spec) {
        if (Take("-")) return spec.bLeft = true;
        if (Take("+")) return spec.bPlus = true;
        if (Take(" ")) return spec.bSpace = true;
        if (Take("#")) return spec.bAlternate = true;
        if (Take("0")) return spec.bZero = true;
        return false;
    }

    int TakeNumber() {
        int64_t nValue = 0;
        for (; *m_psz >= '0' && *m_psz <= '9'; ++m_psz) {
            nValue = std::min<int64_t>(nValue * 10 + (*m_psz - '0'), INT_MAX);
        }
        return static_cast<int>(nValue);
    }

    Size TakeSize() {
        if (Take("hh")) return Size::kByte;
        if (Take("h")) return Size::kShort;
        if (Take("ll") || Take("I64") || Take("j")) return Size::k64Bits;
        if (Take("l") || Take("w") || Take("I32")) return Size::kLong;
        if (Take("I") || Take("z") || Take("t")) {
            return sizeof(size_t) == sizeof(uint64_t) ? Size::k64Bits : Size::kLong;
        }
        return Take("L") ? Size::kLongDouble : Size::kDefault;
    }

    const Char* m_psz;
};

}  // namespace platform
