#include "baselib/timeutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <tuple>

namespace VIDIZAVO {
namespace {

TEST(TimeUtil, ClockCountsMicroseconds) {
    using namespace std::chrono_literals;
    const auto outerStart = std::chrono::steady_clock::now();
    const int64_t nStart = GetMicroSeconds();
    std::this_thread::sleep_for(50ms);
    const std::chrono::microseconds elapsed(GetMicroSeconds() - nStart);
    const auto outer = std::chrono::steady_clock::now() - outerStart;

    // Loose, since the clocks differ in their steps; a wrong unit is off by far more.
    EXPECT_GE(elapsed, 25ms);
    EXPECT_LE(elapsed, outer * 2);
}

TEST(TimeUtil, ParsesADateWithOrWithoutItsTime) {
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"1970-01-01 00:00:00", 0},
        {"1969-12-31 23:59:59", -1},
        {"2024-2-29", 1709164800},
        {"2024-2-29 1:2", 1709168520},
        {"2040-01-01", 2208988800},
        {"2024-02", {}},
        {"2023-02-29", {}},
        {"2024-01-01 24:00:00", {}},
        {"2024-65537-01", {}},
        {"4294969320-01-01", {}},
        {"", {}},
        {nullptr, {}},
    };
    for (const auto& [pszText, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(pszText));
        constexpr int64_t kUntouched = 7;
        int64_t nSeconds = kUntouched;
        EXPECT_EQ(ParseTimeT(pszText, &nSeconds) != FALSE, expected.has_value());
        EXPECT_EQ(nSeconds, expected.value_or(kUntouched));
    }

    SYSTEMTIME time = {};
    ASSERT_TRUE(ParseTime("2024-02-29 13:14:15", &time));
    EXPECT_EQ(std::tie(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond),
              std::tuple(2024, 2, 29, 13, 14, 15));
    EXPECT_FALSE(ParseTime("today", &time));
}

}  // namespace
}  // namespace VIDIZAVO
