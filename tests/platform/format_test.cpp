#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <utility>

namespace {

using platform::Format;

template <typename Char>
int FormatInto(Char* pBuffer, size_t nCount, const Char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    const int nResult = platform::FormatV(pBuffer, nCount, pszFormat, args);
    va_end(args);
    return nResult;
}

TEST(Format, FollowsTheWindowsRules) {
    const char unterminated[] = {'a', 'b'};
    const char* const pszNull = nullptr;
    const std::pair<std::string, std::string> cases[] = {
        {Format("%d %i %u %x %X %o %%", -1, 2, -1, 255, 255, 8), "-1 2 4294967295 ff FF 10 %"},
        {Format("%ld %lu %lx", LONG{-5}, ~DWORD{0}, LONG{-1}), "-5 4294967295 ffffffff"},
        {Format("%I64d %llu %d", INT64_MIN, UINT64_MAX, 7),
         "-9223372036854775808 18446744073709551615 7"},
        {Format("%Iu %zu %d", SIZE_MAX, size_t{1}, 7), std::to_string(SIZE_MAX) + " 1 7"},
        {Format("%hd %hu %hhd %hhx", 0xFFFF, -1, 0x80, 0x1FF), "-1 65535 -128 ff"},
        {Format("%4d|%-4d|%04d|%+d|% d|%06.3d|%.0d", 1, 2, -3, 4, 5, 6, 0),
         "   1|2   |-003|+4| 5|   006|"},
        {Format("%*d|%*d|%.*s|%.*s", 3, 1, -3, 2, 2, unterminated, -1, "all"), "  1|2  |ab|all"},
        {Format("%#06x %#x %#o %#o", 10, 0, 8, 0), "0x000a 0 010 0"},
        {Format("%p", reinterpret_cast<void*>(0xAB)),
         std::string(2 * sizeof(void*) - 2, '0') + "AB"},
        {Format("%f %.2f %+08.1f %E", 1.5, 2.345678, -2.25001, 1e10),
         "1.500000 2.35 -00002.3 1.000000E+10"},
        {Format("%g %g %#g %#.0f %#.0e %.1a", 0.5, 1e-7, 0.5, 3.0, 3.0, 1.5),
         "0.5 1e-07 0.500000 3. 3.e+00 0x1.8p+0"},
        {Format("%05f", -std::numeric_limits<double>::infinity()), " -inf"},
        {Format("%s %hs %S %ws %ls %c%C", "a", "b", L"c", L"d", L"e", 'f', L'g'), "a b c d e fg"},
        {Format("%s %ws|%-3s|%3.1ws", pszNull, pszNull, "a", L"bc"), "(null) (null)|a  |  b"},
        {Format("%y %d %-5", 1), "%y 1 %-5"},
        {Format("100%"), "100%"},
        {Format("%300d%s", 1, "end"), std::string(299, ' ') + "1end"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }

    EXPECT_EQ(
        Format(L"%s %ws %S %hs %c%C %02d %.1f", L"\u4e2d", L"b", "c", "d", L'\u00e9', 'f', 7, 0.5),
        L"\u4e2d b c d \u00e9f 07 0.5");
}

TEST(Format, NeverWritesOutsideItsBuffer) {
    char text[] = "#####";
    EXPECT_EQ(FormatInto(text, 0, "a"), -1);
    EXPECT_STREQ(text, "#####");
    EXPECT_EQ(FormatInto(text, 4, "%d", 123), 3);
    EXPECT_EQ(FormatInto(text, 4, "%d", 4567), -1);
    EXPECT_STREQ(text, "456");
    EXPECT_EQ(FormatInto(text, 4, "%99999999999d%*d%.*f", 1, INT_MIN, 2, INT_MAX, 1e308), -1);
    EXPECT_EQ(text[4], '#');

    wchar_t wide[3];
    EXPECT_EQ(FormatInto(wide, std::size(wide), L"%hs", "abc"), -1);
    EXPECT_STREQ(wide, L"ab");

    int nTarget = -1;
    EXPECT_EQ(Format("a%n%d", &nTarget, 5), "a5");
    EXPECT_EQ(nTarget, -1);
}

}  // namespace
