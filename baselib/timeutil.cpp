#include "baselib/timeutil.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <utility>

namespace VIDIZAVO {
namespace {

constexpr int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr int64_t kMicrosecondsPerMs = 1000;
constexpr int64_t kFileTimeUnitsPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr int kDateFields = 3;
constexpr int kDateAndTimeFields = 6;
constexpr int kFebruary = 2;
constexpr int kLeapDay = 29;

}  // namespace

int64_t GetMicroSeconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
        !QueryPerformanceCounter(&counter)) {
        return GetTickCount() * kMicrosecondsPerMs;
    }
    // Whole seconds apart, or the product would overflow within hours.
    return counter.QuadPart / frequency.QuadPart * kMicrosecondsPerSecond +
           counter.QuadPart % frequency.QuadPart * kMicrosecondsPerSecond / frequency.QuadPart;
}

int64_t GetMicroSecondsSince1970() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return std::bit_cast<int64_t>(now) / (kFileTimeUnitsPerSecond / kMicrosecondsPerSecond) -
           kSecondsFrom1601To1970 * kMicrosecondsPerSecond;
}

BOOL ParseTime(const char* pszText, SYSTEMTIME* pTime) {
    FILETIME fileTime;
    return pTime && ParseFileTime(pszText, &fileTime) && FileTimeToSystemTime(&fileTime, pTime);
}

BOOL ParseFileTime(const char* pszText, FILETIME* pTime) {
    if (!pszText || !pTime) return FALSE;
    int fields[kDateAndTimeFields] = {};
    auto& [nYear, nMonth, nDay, nHour, nMinute, nSecond] = fields;
    // The widths keep a long number from overflowing into one that looks right.
    const int nRead = std::sscanf(pszText, "%9d-%9d-%9d %9d:%9d:%9d", &nYear, &nMonth, &nDay,
                                  &nHour, &nMinute, &nSecond);
    if (nRead < kDateFields || !std::ranges::all_of(fields, std::in_range<WORD, int>)) return FALSE;

    SYSTEMTIME time = {};
    time.wYear = nYear;
    time.wMonth = nMonth;
    time.wDay = nDay;
    time.wHour = nHour;
    time.wMinute = nMinute;
    time.wSecond = nSecond;
    // Wine lets the 29th of February pass in any year.
    const bool bLeapYear = std::chrono::year(nYear).is_leap();
    if (nMonth == kFebruary && nDay == kLeapDay && !bLeapYear) return FALSE;
    return SystemTimeToFileTime(&time, pTime);
}

BOOL ParseTimeT(const char* pszText, int64_t* pnSecondsSince1970) {
    FILETIME fileTime;
    if (!pnSecondsSince1970 || !ParseFileTime(pszText, &fileTime)) return FALSE;
    *pnSecondsSince1970 =
        std::bit_cast<int64_t>(fileTime) / kFileTimeUnitsPerSecond - kSecondsFrom1601To1970;
    return TRUE;
}

}  // namespace VIDIZAVO
