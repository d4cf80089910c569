// Text in buffers that the caller owns. Every size is counted in the buffer's own characters.
// platform/text.h has the conversions that return strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/kernel.h"

namespace VIDIZAVO {

// The conversions end their result with two terminators and return its length with the first of
// them. When it does not fit, or a pointer is null, they write nothing and return 0.
int AnsiToUnicode(const char* pszSource, wchar_t* pszDest, int nDestSize);
int UnicodeToAnsi(const wchar_t* pszSource, char* pszDest, int nDestSize);
int UnicodeToUTF8(const wchar_t* pszSource, char* pszDest, int nDestSize);
int UTF8ToUnicode(const char* pszSource, wchar_t* pszDest, int nDestSize);
int AnsiToUTF8(const char* pszSource, char* pszDest, int nDestSize);
int UTF8ToAnsi(const char* pszSource, char* pszDest, int nDestSize);

// The number of wchar_t before the terminator.
int StrLenW(const wchar_t* pszText);

// A sequence that is cut short counts as one character, and so does a byte that starts none.
int UTF8CharCount(const char* pszText);

// Radix 10 is signed; radix 16 shows the 32 bits, in lower case. Returns the length, or 0 for
// another radix or when the text does not fit.
int IntToStringW(int nValue, wchar_t* pszText, uint32_t dwSize, int nRadix);

void ReplaceChar(char* pszText, char chOld, char chNew);
void ReplaceCharW(wchar_t* pszText, wchar_t chOld, wchar_t chNew);

// The text in a record's field, which has no terminator when it is full.
inline std::string_view TextOfField(std::span<const char> field) {
    return {field.begin(), std::ranges::find(field, '\0')};
}

// Copies the text and a terminator. False, with nothing written, when they do not fit.
template <typename Char>
bool CopyText(std::type_identity_t<std::basic_string_view<Char>> text, Char* pszDest,
              size_t nDestSize) {
    if (!pszDest || text.size() >= nDestSize) return false;
    pszDest[text.copy(pszDest, text.size())] = Char{};
    return true;
}

// CopyText that returns the length of the text, or 0 when it does not fit.
template <typename Char>
int CopyTextCounted(std::type_identity_t<std::basic_string_view<Char>> text, Char* pszDest,
                    size_t nDestSize) {
    return CopyText(text, pszDest, nDestSize) ? static_cast<int>(text.size()) : 0;
}

// The pieces between the separators, in order, without the empty ones. They point into the text.
template <typename Char>
std::vector<std::basic_string_view<Char>> SplitText(
    std::type_identity_t<std::basic_string_view<Char>> text, Char chSeparator) {
    std::vector<std::basic_string_view<Char>> pieces;
    for (size_t nStart = 0; nStart < text.size();) {
        const size_t nEnd = std::min(text.find(chSeparator, nStart), text.size());
        if (nEnd > nStart) pieces.push_back(text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return pieces;
}

}  // namespace VIDIZAVO
