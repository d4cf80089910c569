#include <atomic>
#include <bit>
#include <cstring>
#include <ctime>

#include "tests/platform/kernelhelpers.h"

namespace test {
namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr int64_t kUnixEpoch = 116'444'736'000'000'000;

int64_t CountOf(FILETIME time) {
    return std::bit_cast<int64_t>(time);
}

TEST(Clock, CountersAgreeOnTheLengthOfASleep) {
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    const auto start = std::chrono::steady_clock::now();
    const DWORD dwTick = GetTickCount();
    const ULONGLONG nTick = GetTickCount64();
    const DWORD dwTime = timeGetTime();
    QueryPerformanceCounter(&before);
    Sleep(100);
    QueryPerformanceCounter(&after);
    const int64_t readings[] = {
        GetTickCount() - dwTick, static_cast<int64_t>(GetTickCount64() - nTick),
        timeGetTime() - dwTime, (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart};
    const int64_t nRealMs =
        (std::chrono::steady_clock::now() - start) / std::chrono::milliseconds(1);
    // Windows moves its tick count in steps, which grow under load in Wine.
    for (const int64_t nMs : readings) {
        EXPECT_GT(nMs, 0);
        EXPECT_LT(nMs, 10 * nRealMs);
    }
    EXPECT_GE(readings[3], 80);
}

TEST(Clock, CalendarTimesConvertBothWays) {
    const std::pair<SYSTEMTIME, int64_t> valid[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, kUnixEpoch},
        {{2024, 2, 4, 29, 23, 59, 59, 500}, kUnixEpoch + 17'092'511'995'000'000},
        {{9999, 12, 5, 31, 0, 0, 0, 0}, kUnixEpoch + 253'402'214'400 * kUnitsPerSecond},
    };
    FILETIME fileTime{};
    for (const auto& [time, nCount] : valid) {
        SCOPED_TRACE(time.wYear);
        SYSTEMTIME back{};
        EXPECT_TRUE(SystemTimeToFileTime(&time, &fileTime));
        EXPECT_EQ(CountOf(fileTime), nCount);
        EXPECT_TRUE(FileTimeToSystemTime(&fileTime, &back));
        EXPECT_EQ(std::memcmp(&back, &time, sizeof(time)), 0);
    }
    const SYSTEMTIME invalid[] = {
        {1600, 1, 0, 1, 0, 0, 0, 0},   {2024, 2, 0, 30, 0, 0, 0, 0},
        {2023, 257, 0, 1, 0, 0, 0, 0}, {2023, 1, 0, 257, 0, 0, 0, 0},
        {2023, 1, 0, 1, 24, 0, 0, 0},  {2023, 1, 0, 1, 0, 60, 0, 0},
        {2023, 1, 0, 1, 0, 0, 60, 0},  {2023, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEMTIME& time : invalid) {
        EXPECT_FALSE(SystemTimeToFileTime(&time, &fileTime)) << "row " << &time - invalid;
    }

    const time_t before = std::time(nullptr);
    GetSystemTimeAsFileTime(&fileTime);
    const time_t now = (CountOf(fileTime) - kUnixEpoch) / kUnitsPerSecond;
    EXPECT_GE(now, before - 1);
    EXPECT_LE(now, std::time(nullptr) + 1);
}

struct Ticks {
    std::atomic<int> nBegun = 0;
    std::atomic<int> nEnded = 0;

    UINT Start(UINT nFlags) {
        return timeSetEvent(10, 1, OnTick, reinterpret_cast<DWORD_PTR>(this), nFlags);
    }

    // Slow, so that a kill is likely to meet a running callback.
    static void CALLBACK OnTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* pTicks = reinterpret_cast<Ticks*>(user);
        ++pTicks->nBegun;
        Sleep(5);
        ++pTicks->nEnded;
    }
};

TEST(Clock, MultimediaTimerRunsUntilItIsKilled) {
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), UINT{TIMERR_NOERROR});
    EXPECT_EQ(timeBeginPeriod(0), UINT{TIMERR_NOCANDO});
    EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), UINT{TIMERR_NOERROR});

    Ticks once, periodic;
    EXPECT_NE(once.Start(TIME_ONESHOT), 0U);
    const UINT nId = periodic.Start(TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    EXPECT_TRUE(WaitUntil([&] { return once.nEnded > 0 && periodic.nBegun >= 5; }));
    EXPECT_EQ(timeKillEvent(nId), UINT{TIMERR_NOERROR});
    const int nEnded = periodic.nEnded;
    Sleep(30);
    EXPECT_EQ(periodic.nBegun, nEnded);
    EXPECT_EQ(once.nBegun, 1);
    EXPECT_NE(timeKillEvent(nId), UINT{TIMERR_NOERROR});
    EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), UINT{TIMERR_NOERROR});
}

}  // namespace
}  // namespace test
