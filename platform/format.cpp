#include "platform/format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/formatnumber.h"
#include "platform/formatspec.h"
#include "platform/text.h"

namespace platform {
namespace {

using Size = FormatSpec::Size;

constexpr std::string_view kNullText = "(null)";
constexpr size_t kUsualLength = 256;

std::string_view SignOf(bool bNegative, const FormatSpec& spec) {
    if (bNegative) return "-";
    if (spec.bPlus) return "+";
    return spec.bSpace ? " " : "";
}

// With a precision the text need not be terminated, so nothing beyond it is read.
template <typename Char>
std::basic_string_view<Char> UpToPrecision(const Char* psz, int nPrecision) {
    if (nPrecision == FormatSpec::kNoPrecision) return psz;
    int nLength = 0;
    while (nLength < nPrecision && psz[nLength]) {
        ++nLength;
    }
    return {psz, static_cast<size_t>(nLength)};
}

// Fills a buffer with as much as fits, and counts the rest.
template <typename Char>
class Formatter {
public:
    Formatter(std::span<Char> buffer, va_list args) : m_free(buffer) { va_copy(m_args, args); }
    ~Formatter() { va_end(m_args); }
    Formatter(const Formatter&) = delete;
    Formatter& operator=(const Formatter&) = delete;

    // Returns the length of the whole text. Writes no terminator.
    uint64_t Run(const Char* psz) {
        for (;;) {
            const Char* pLiteral = psz;
            while (*psz && *psz != '%') {
                ++psz;
            }
            Put(Text(pLiteral, psz));
            if (!*psz) return m_nLength;

            FormatSpecParser<Char> parser(psz + 1);
            const FormatSpec spec = parser.Parse([this] { return Next<int>(); });
            if (!PutConversion(spec)) Put(Text(psz, parser.Position()));
            psz = parser.Position();
        }
    }

private:
    using Text = std::basic_string_view<Char>;

    template <typename T>
    T Next() {
        return va_arg(m_args, T);
    }

    int64_t NextSigned(Size size) {
        if (size == Size::k64Bits) return Next<int64_t>();
        const int nValue = Next<int>();
        if (size == Size::kByte) return static_cast<int8_t>(nValue);
        return size == Size::kShort ? static_cast<int16_t>(nValue) : nValue;
    }

    uint64_t NextUnsigned(Size size) {
        if (size == Size::k64Bits) return Next<uint64_t>();
        const unsigned nValue = Next<unsigned>();
        if (size == Size::kByte) return static_cast<uint8_t>(nValue);
        return size == Size::kShort ? static_cast<uint16_t>(nValue) : nValue;
    }

    // False for an unknown type.
    bool PutConversion(const FormatSpec& spec) {
        switch (spec.chType) {
            case 'd':
            case 'i':
                PutSigned(spec);
                return true;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                PutUnsigned(spec);
                return true;
            case 'p':
                PutPointer(spec);
                return true;
            case 'a':
            case 'A':
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                PutFloat(spec);
                return true;
            case 'c':
            case 'C':
                IsWide(spec) ? PutCharacter<wchar_t>(spec) : PutCharacter<char>(spec);
                return true;
            case 's':
            case 'S':
                IsWide(spec) ? PutString<wchar_t>(spec) : PutString<char>(spec);
                return true;
            case 'n':
                Next<void*>();
                return true;
            case '%':
                Fill('%', 1);
                return true;
            default:
                return false;
        }
    }

    static bool IsWide(const FormatSpec& spec) {
        if (spec.size == Size::kLong) return true;
        if (spec.size == Size::kShort) return false;
        const bool bOwnWidth = spec.chType == 's' || spec.chType == 'c';
        return bOwnWidth == std::is_same_v<Char, wchar_t>;
    }

    void PutSigned(const FormatSpec& spec) {
        const int64_t nValue = NextSigned(spec.size);
        const auto nBits = static_cast<uint64_t>(nValue);
        PutInteger(spec, SignOf(nValue < 0, spec), nValue < 0 ? 0 - nBits : nBits);
    }

    void PutUnsigned(const FormatSpec& spec) {
        const uint64_t nValue = NextUnsigned(spec.size);
        std::string_view prefix;
        if (spec.bAlternate && nValue != 0) {
            if (spec.chType == 'x') prefix = "0x";
            if (spec.chType == 'X') prefix = "0X";
        }
        PutInteger(spec, prefix, nValue);
    }

    void PutPointer(FormatSpec spec) {
        spec.chType = 'X';
        spec.nPrecision = 2 * sizeof(void*);
        PutInteger(spec, "", reinterpret_cast<uintptr_t>(Next<void*>()));
    }

    void PutInteger(FormatSpec spec, std::string_view prefix, uint64_t nMagnitude) {
        const NumberText number(nMagnitude, spec.chType);
        const std::string_view digits =
            nMagnitude == 0 && spec.nPrecision == 0 ? "" : number.View();
        int nZeros = std::max(spec.nPrecision - static_cast<int>(digits.size()), 0);
        if (spec.chType == 'o' && spec.bAlternate && digits != "0") nZeros = std::max(nZeros, 1);
        if (spec.nPrecision != FormatSpec::kNoPrecision) spec.bZero = false;
        PutField(spec, digits, prefix, nZeros);
    }

    void PutFloat(FormatSpec spec) {
        const double value = spec.size == Size::kLongDouble
                                 ? static_cast<double>(Next<long double>())
                                 : Next<double>();
        std::string prefix(SignOf(std::signbit(value), spec));
        if (!std::isfinite(value)) {
            spec.bZero = false;
        } else if (spec.chType == 'a' || spec.chType == 'A') {
            prefix += spec.chType == 'a' ? "0x" : "0X";
        }
        PutField(spec, NumberText(std::fabs(value), spec).View(), prefix);
    }

    template <typename Source>
    void PutCharacter(const FormatSpec& spec) {
        const auto ch = static_cast<Source>(Next<int>());
        PutConverted(spec, std::basic_string_view<Source>(&ch, 1));
    }

    template <typename Source>
    void PutString(const FormatSpec& spec) {
        if (const auto* psz = Next<const Source*>()) {
            PutConverted(spec, UpToPrecision(psz, spec.nPrecision));
        } else {
            PutField(spec, UpToPrecision(kNullText.data(), spec.nPrecision));
        }
    }

    template <typename Source>
    void PutConverted(const FormatSpec& spec, std::basic_string_view<Source> text) {
        if constexpr (std::is_same_v<Source, Char>) {
            PutField(spec, text);
        } else if constexpr (std::is_same_v<Source, char>) {
            PutField(spec, Text(AnsiToWide(text)));
        } else {
            PutField(spec, Text(WideToAnsi(text)));
        }
    }

    // The body is of the format's own width, or ASCII.
    template <typename View>
    void PutField(const FormatSpec& spec, View body, std::string_view prefix = {},
                  size_t nZeros = 0) {
        const size_t nUsed = prefix.size() + nZeros + body.size();
        const size_t nPadding = std::max<size_t>(spec.nWidth, nUsed) - nUsed;
        if (!spec.bLeft && !spec.bZero) Fill(' ', nPadding);
        Put(prefix);
        Fill('0', !spec.bLeft && spec.bZero ? nZeros + nPadding : nZeros);
        Put(body);
        if (spec.bLeft) Fill(' ', nPadding);
    }

    template <typename View>
    void Put(View text) {
        const std::span<Char> room = Claim(text.size());
        std::copy_n(text.begin(), room.size(), room.begin());
    }

    void Fill(Char ch, size_t nCount) { std::ranges::fill(Claim(nCount), ch); }

    // Counts nCount characters and returns the room for those that fit.
    std::span<Char> Claim(size_t nCount) {
        m_nLength += nCount;
        const std::span<Char> room = m_free.first(std::min(nCount, m_free.size()));
        m_free = m_free.subspan(room.size());
        return room;
    }

    std::span<Char> m_free;
    uint64_t m_nLength = 0;
    va_list m_args;
};

template <typename Char>
int FormatInto(Char* pBuffer, size_t nCount, const Char* pszFormat, va_list args) {
    if (nCount == 0) return -1;
    const size_t nRoom = std::min<size_t>(nCount - 1, INT_MAX);
    const uint64_t nLength = Formatter<Char>({pBuffer, nRoom}, args).Run(pszFormat);
    pBuffer[std::min<uint64_t>(nLength, nRoom)] = 0;
    return nLength <= nRoom ? static_cast<int>(nLength) : -1;
}

template <typename Char>
std::basic_string<Char> FormatWhole(const Char* pszFormat, va_list args) {
    Char usual[kUsualLength];
    const auto nLength = static_cast<size_t>(Formatter<Char>(usual, args).Run(pszFormat));
    if (nLength <= kUsualLength) return {usual, nLength};
    std::basic_string<Char> text(nLength, 0);
    Formatter<Char>(text, args).Run(pszFormat);
    return text;
}

}  // namespace

int FormatV(char* pBuffer, size_t nCount, const char* pszFormat, va_list args) {
    return FormatInto(pBuffer, nCount, pszFormat, args);
}

int FormatV(wchar_t* pBuffer, size_t nCount, const wchar_t* pszFormat, va_list args) {
    return FormatInto(pBuffer, nCount, pszFormat, args);
}

std::string Format(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    std::string text = FormatWhole(pszFormat, args);
    va_end(args);
    return text;
}

std::wstring Format(const wchar_t* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    std::wstring text = FormatWhole(pszFormat, args);
    va_end(args);
    return text;
}

}  // namespace platform
