#include "platform/linux/clock.h"

#include "platform/linux/handles.h"
#include "platform/linux/timesource.h"

namespace chrono = std::chrono;

using platform::Fail;
using platform::FileTimeUnits;

namespace {

// Windows has the same frequency, so a product of counts overflows no sooner here than there.
using CounterUnits = FileTimeUnits;

using TimePoint = chrono::sys_time<FileTimeUnits>;

constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
constexpr int kMonthsPerYear = 12;
constexpr int kLongestMonth = 31;
constexpr TimePoint kFileTimeEpoch = chrono::sys_days(chrono::year(kFirstYear) / 1 / 1);
constexpr int kDwordBits = 32;

uint64_t CountOf(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << kDwordBits) | time.dwLowDateTime;
}

FILETIME FileTimeOf(uint64_t nCount) {
    return {static_cast<DWORD>(nCount), static_cast<DWORD>(nCount >> kDwordBits)};
}

FILETIME ToFileTime(TimePoint time) {
    return FileTimeOf((time - kFileTimeEpoch).count());
}

SYSTEMTIME ToSystemTime(TimePoint time) {
    const auto day = chrono::floor<chrono::days>(time);
    const chrono::year_month_day date(day);
    const chrono::hh_mm_ss clock(chrono::floor<chrono::milliseconds>(time - day));
    return {
        .wYear = static_cast<WORD>(int{date.year()}),
        .wMonth = static_cast<WORD>(unsigned{date.month()}),
        .wDayOfWeek = static_cast<WORD>(chrono::weekday(day).c_encoding()),
        .wDay = static_cast<WORD>(unsigned{date.day()}),
        .wHour = static_cast<WORD>(clock.hours().count()),
        .wMinute = static_cast<WORD>(clock.minutes().count()),
        .wSecond = static_cast<WORD>(clock.seconds().count()),
        .wMilliseconds = static_cast<WORD>(clock.subseconds().count()),
    };
}

chrono::year_month_day DateOf(const SYSTEMTIME& time) {
    return chrono::year(time.wYear) / time.wMonth / time.wDay;
}

bool Exists(const SYSTEMTIME& time) {
    // The calendar types keep only the low byte of a month or a day.
    return time.wYear >= kFirstYear && time.wYear <= kLastYear && time.wMonth <= kMonthsPerYear &&
           time.wDay <= kLongestMonth && DateOf(time).ok() &&
           chrono::hours(time.wHour) < chrono::days(1) &&
           chrono::minutes(time.wMinute) < chrono::hours(1) &&
           chrono::seconds(time.wSecond) < chrono::minutes(1) &&
           chrono::milliseconds(time.wMilliseconds) < chrono::seconds(1);
}

FileTimeUnits ZoneOffsetAt(FileTimeUnits sinceUnixEpoch) {
    const time_t time = chrono::floor<chrono::seconds>(sinceUnixEpoch).count();
    tm local{};
    localtime_r(&time, &local);
    return chrono::seconds(local.tm_gmtoff);
}

}  // namespace

FILETIME platform::FileTimeAt(FileTimeUnits sinceUnixEpoch) {
    return ToFileTime(TimePoint(sinceUnixEpoch));
}

ULONGLONG GetTickCount64() {
    return chrono::duration_cast<chrono::milliseconds>(platform::MonotonicNow()).count();
}

DWORD GetTickCount() {
    return static_cast<DWORD>(GetTickCount64());
}

DWORD timeGetTime() {
    return GetTickCount();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* pCount) {
    pCount->QuadPart = chrono::duration_cast<CounterUnits>(platform::MonotonicNow()).count();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* pFrequency) {
    pFrequency->QuadPart = CounterUnits::period::den;
    return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* pTime) {
    *pTime = ToFileTime(TimePoint(platform::WallNow()));
}

void GetLocalTime(SYSTEMTIME* pTime) {
    const FileTimeUnits now = platform::WallNow();
    *pTime = ToSystemTime(TimePoint(now + ZoneOffsetAt(now)));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime) {
    if (!Exists(*pTime)) return Fail(ERROR_INVALID_PARAMETER);
    *pFileTime = ToFileTime(chrono::sys_days(DateOf(*pTime)) + chrono::hours(pTime->wHour) +
                            chrono::minutes(pTime->wMinute) + chrono::seconds(pTime->wSecond) +
                            chrono::milliseconds(pTime->wMilliseconds));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* pFileTime, SYSTEMTIME* pTime) {
    const FileTimeUnits sinceEpoch(static_cast<int64_t>(CountOf(*pFileTime)));
    if (sinceEpoch.count() < 0) return Fail(ERROR_INVALID_PARAMETER);
    *pTime = ToSystemTime(kFileTimeEpoch + sinceEpoch);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* pUtc, FILETIME* pLocal) {
    *pLocal = FileTimeOf(CountOf(*pUtc) + ZoneOffsetAt(platform::WallNow()).count());
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* pLocal, FILETIME* pUtc) {
    *pUtc = FileTimeOf(CountOf(*pLocal) - ZoneOffsetAt(platform::WallNow()).count());
    return TRUE;
}
