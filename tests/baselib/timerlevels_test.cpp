#include "baselib/timerlevels.h"

#include <gtest/gtest.h>

#include <utility>

namespace VIDIZAVO::timerlevels {
namespace {

TEST(TimerLevels, OneLevelForEachPowerOfTen) {
    const struct {
        uint32_t dwBase, dwMaximum, dwLevels;
    } cases[] = {
        {10000, 10000, 1}, {10, 100000, 5}, {10, 99999, 4}, {1, UINT32_MAX, kMaxLevels},
        {100, 11, 1},      {100, 10, 0},    {0, 100, 0},    {1, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountLevels(c.dwBase, c.dwMaximum), c.dwLevels) << c.dwBase << " " << c.dwMaximum;
    }
    EXPECT_EQ(LevelTolerance(1, 0), 1u);
    EXPECT_EQ(LevelTolerance(10, 2), 500u);
    EXPECT_TRUE(IsLevelChecked(0, 7) && IsLevelChecked(2, 300));
    EXPECT_FALSE(IsLevelChecked(2, 310));
}

TEST(TimerLevels, AnIntervalLivesOnTheCoarsestLevelThatKeepsIt) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},    {9, 0},    {50, 0},   {100, 1},  {2000, 2},       {2050, 2},
        {2500, 1}, {2450, 0}, {4999, 1}, {5500, 2}, {UINT32_MAX, 4},
    };
    for (const auto& [dwInterval, dwLevel] : cases) {
        EXPECT_EQ(ChooseLevel(10, 5, dwInterval), dwLevel) << dwInterval;
    }
    EXPECT_EQ(ChooseLevel(1, kMaxLevels, 1'500'000'000), 8u);
}

TEST(TimerLevels, ATimerIsDueWithinLessThanTheTolerance) {
    EXPECT_FALSE(IsDue(25000, 30000, 5000));
    EXPECT_TRUE(IsDue(25001, 30000, 5000));
    EXPECT_TRUE(IsDue(uint64_t{1} << 32, 30000, 5000));
    EXPECT_TRUE(IsDue(0, 0, 1));
}

}  // namespace
}  // namespace VIDIZAVO::timerlevels
