#include "baselib/textutil.h"

#include <algorithm>
#include <bit>
#include <cwchar>
#include <string>

#include "baselib/parsenumber.h"
#include "platform/format.h"
#include "platform/text.h"

namespace VIDIZAVO {
namespace {

constexpr int kLongestSequence = 6;

template <typename From, typename To, typename Conversion>
int Convert(const From* pszSource, To* pszDest, int nDestSize, Conversion convert) {
    if (!pszSource || nDestSize <= 0) return 0;
    std::basic_string<To> text = convert(pszSource);
    text.push_back(To{});
    return CopyTextCounted(text, pszDest, nDestSize);
}

template <typename Char>
void Replace(Char* pszText, Char chOld, Char chNew) {
    if (!pszText) return;
    std::replace(pszText, pszText + std::char_traits<Char>::length(pszText), chOld, chNew);
}

int LeadingOnes(char ch) {
    return std::countl_one(static_cast<uint8_t>(ch));
}

bool IsContinuation(char ch) {
    return LeadingOnes(ch) == 1;
}

int SequenceLength(char chLead) {
    const int nOnes = LeadingOnes(chLead);
    return nOnes == 0 || nOnes > kLongestSequence ? 1 : nOnes;
}

}  // namespace

int AnsiToUnicode(const char* pszSource, wchar_t* pszDest, int nDestSize) {
    return Convert(pszSource, pszDest, nDestSize, platform::AnsiToWide);
}

int UnicodeToAnsi(const wchar_t* pszSource, char* pszDest, int nDestSize) {
    return Convert(pszSource, pszDest, nDestSize, platform::WideToAnsi);
}

int UnicodeToUTF8(const wchar_t* pszSource, char* pszDest, int nDestSize) {
    return Convert(pszSource, pszDest, nDestSize, platform::WideToUtf8);
}

int UTF8ToUnicode(const char* pszSource, wchar_t* pszDest, int nDestSize) {
    return Convert(pszSource, pszDest, nDestSize, platform::Utf8ToWide);
}

int AnsiToUTF8(const char* pszSource, char* pszDest, int nDestSize) {
    return Convert(pszSource, pszDest, nDestSize, [](const char* pszText) {
        return platform::WideToUtf8(platform::AnsiToWide(pszText));
    });
}

int UTF8ToAnsi(const char* pszSource, char* pszDest, int nDestSize) {
    return Convert(pszSource, pszDest, nDestSize, [](const char* pszText) {
        return platform::WideToAnsi(platform::Utf8ToWide(pszText));
    });
}

int StrLenW(const wchar_t* pszText) {
    return pszText ? static_cast<int>(std::wcslen(pszText)) : 0;
}

int UTF8CharCount(const char* pszText) {
    int nCount = 0;
    for (; pszText && *pszText; ++nCount) {
        int nLeft = SequenceLength(*pszText++);
        while (--nLeft > 0 && IsContinuation(*pszText)) {
            ++pszText;
        }
    }
    return nCount;
}

int IntToStringW(int nValue, wchar_t* pszText, uint32_t dwSize, int nRadix) {
    if (nRadix != kDecimal && nRadix != kHexadecimal) return 0;
    const std::wstring text = platform::Format(nRadix == kDecimal ? L"%d" : L"%x", nValue);
    return CopyTextCounted(text, pszText, dwSize);
}

void ReplaceChar(char* pszText, char chOld, char chNew) {
    Replace(pszText, chOld, chNew);
}

void ReplaceCharW(wchar_t* pszText, wchar_t chOld, wchar_t chNew) {
    Replace(pszText, chOld, chNew);
}

}  // namespace VIDIZAVO
