#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "logging/logplatform.h"

namespace test {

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
        tm local = {};
        local.tm_year = 2024 - 1900;
        local.tm_mon = 4;
        local.tm_mday = nDayOfMay;
        local.tm_hour = nHour;
        local.tm_min = nMinute;
        local.tm_sec = nSecond;
        local.tm_isdst = -1;
        s_nNowMs = static_cast<uint64_t>(std::mktime(&local)) * 1000 + nMs;
    }

private:
    static inline std::atomic<uint64_t> s_nNowMs = 0;

    const Palvane::LogPlatformApi* m_pPrevious = Palvane::GetLogPlatform();
};

}  // namespace test
