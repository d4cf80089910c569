#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "logging/logplatform.h"

namespace test {

// A local time in May 2024, as milliseconds since 1970.
inline int64_t TimeInMay(int nDay, int nHour, int nMinute, int nSecond = 0, int nMs = 0) {
    tm local = {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = nDay;
    local.tm_hour = nHour;
    local.tm_min = nMinute;
    local.tm_sec = nSecond;
    local.tm_isdst = -1;
    return std::mktime(&local) * int64_t{1000} + nMs;
}

// While it lives, the logging library's time stands still, at first on 8 May 2024 at 09:05:03.007
// local time.
class LogClock {
public:
    LogClock() {
        Set(8, 9, 5, 3, 7);
        // Static, since a thread of the library may still hold the table when the clock ends.
        static const Palvane::LogPlatformApi s_api = [] {
            Palvane::LogPlatformApi api = Palvane::kSystemLogPlatform;
            api.GetTimeMs = [] { return s_nNowMs.load(); };
            return api;
        }();
        Palvane::SetLogPlatform(&s_api);
    }
    ~LogClock() { Palvane::SetLogPlatform(m_pPrevious); }
    LogClock(const LogClock&) = delete;
    LogClock& operator=(const LogClock&) = delete;

    static void Set(int nDayOfMay, int nHour, int nMinute, int nSecond, int nMs) {
        s_nNowMs = TimeInMay(nDayOfMay, nHour, nMinute, nSecond, nMs);
    }

private:
    static inline std::atomic<uint64_t> s_nNowMs = 0;

    const Palvane::LogPlatformApi* m_pPrevious = Palvane::GetLogPlatform();
};

}  // namespace test
