/*
 * Drives ZanTimer by hand: the fixture is at once the timer wheel, its lock and its clock, so
 * nothing expires until a test moves m_dwClock and polls. Each expiry records its index and then
 * runs what the test attached, and Advance returns the indices gathered since the last call. The
 * cases cover rounding to 10 ms ticks, the longest interval, clock jumps, handlers that change
 * timers during a poll, and the 200000 records shared by groups and single timers.
 */
#include "framework/zantimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Action = std::function<void()>;
using Indices = std::vector<uint32_t>;

// The tests use one thread, and handlers call back into the wheel.
class NoLock : public ZanLock {
    void Lock() override {}
    void Unlock() override {}
};

// NoLock stands before ZanTimer in the list of bases, so the lock is constructed by the time
// ZanTimer receives it.
class Wheel : public testing::Test, public NoLock, public ZanTimer<Action> {
protected:
    Wheel() : ZanTimer([](uint8_t, uint32_t, Action* pAction) { (*pAction)(); }, this) {}

    uint64_t GetClock() override { return m_dwClock; }

    bool Start(
        uint32_t dwIndex, bool bRepeat, uint32_t dwMs, const Action& then = [] {}) {
        return StartTimer({.dwIndex = dwIndex}, bRepeat, dwMs, [this, dwIndex, then] {
            // Recorded before the attached action runs, so the order stays right whatever that
            // action starts or stops.
            m_expired.push_back(dwIndex);
            then();
        });
    }

    uint32_t StartNew(
        bool bRepeat, uint32_t dwMs, const Action& then = [] {}) {
        const uint32_t dwIndex = AllocTimer();
        EXPECT_TRUE(Start(dwIndex, bRepeat, dwMs, then));
        return dwIndex;
    }

    // What expires when the clock moves on, with a poll after each step.
    Indices Advance(uint32_t dwStepMs, uint32_t dwSteps = 1) {
        for (uint32_t i = 0; i < dwSteps; ++i) {
            m_dwClock += dwStepMs;
            Poll();
        }
        return std::exchange(m_expired, {});
    }

    // Wraps at 32 bits, whereas GetClock widens it to 64, so after a wrap the wheel sees the clock
    // fall.
    uint32_t m_dwClock = 0;
    Indices m_expired;
};

// Intervals are cut down to whole ticks: 39 ms expires at 30 and 9 ms at the next poll. Timers due
// at the same tick expire in the order in which they were started.
TEST_F(Wheel, ExpiresOnTimeAndInOrder) {
    const uint32_t dwOnce = StartNew(false, 39);
    const uint32_t dwRepeating = StartNew(true, 20);
    const uint32_t dwAtOnce = StartNew(false, 9);
    const uint32_t dwMoved = StartNew(false, 30);
    const uint32_t dwStopped = StartNew(false, 30);
    const uint32_t dwLast = StartNew(false, 30);
    EXPECT_TRUE(Start(dwMoved, false, 50));
    EXPECT_TRUE(StopTimer({.dwIndex = dwStopped}));
    EXPECT_FALSE(StopTimer({.dwIndex = dwStopped}));
    // A repeating interval needs at least one tick, unlike the single 9 ms above. Both refused
    // starts leave the running timer alone, which still expires at 20.
    EXPECT_FALSE(Start(dwRepeating, true, 9));
    EXPECT_FALSE(Start(dwRepeating, false, 2621431));

    EXPECT_EQ(Advance(0), Indices{dwAtOnce});
    EXPECT_EQ(Advance(19), Indices{});
    EXPECT_EQ(Advance(1), Indices{dwRepeating});
    EXPECT_EQ(Advance(40), (Indices{dwOnce, dwLast, dwRepeating, dwMoved, dwRepeating}));
    EXPECT_FALSE(IsTimerRunning({.dwIndex = dwOnce}));
    EXPECT_TRUE(IsTimerRunning({.dwIndex = dwRepeating}));

    Indices listed;
    // Only the repeating timer still runs, so there is one row, which ends with its index and its
    // interval.
    ForEachTimer(10, [&](auto... columns) { listed.insert(listed.end(), {columns...}); });
    EXPECT_EQ(listed, (Indices{8, 255, 0, dwRepeating, 20}));
}

TEST_F(Wheel, TheLongestIntervalTakesAWholeTurn) {
    const uint32_t dwIndex = StartNew(true, 2621430);
    for (int nTurn = 0; nTurn < 2; ++nTurn) {
        // 2621430 ms is 0x3FFFF ticks, so one tick less brings nothing and the next one the
        // expiry.
        EXPECT_EQ(Advance(10, 0x3FFFE), Indices{});
        EXPECT_EQ(Advance(10), Indices{dwIndex});
    }
}

TEST_F(Wheel, CatchesUpTwoSecondsAndSkipsOtherJumps) {
    m_dwClock = 0xFFFFFFFF - 5000;
    // Takes the new clock value as the starting point, so that setting it does not itself count as
    // a jump.
    AlignToClock();
    StartNew(true, 10);
    // Exactly two seconds are still caught up: 2000 / 10 = 200 expiries in one poll.
    EXPECT_EQ(Advance(2000).size(), 200U);
    // Forwards, across the clock's wrap, and backwards.
    for (const uint32_t dwJump : {2010U, 1000U, -500U}) {
        const uint32_t dwDue = StartNew(false, 0);
        EXPECT_EQ(Advance(dwJump), Indices{dwDue}) << dwJump;
        EXPECT_EQ(Advance(30).size(), 3U) << dwJump;
    }
}

TEST_F(Wheel, WhatAHandlerStartsWaitsForALaterPoll) {
    int nRestartsLeft = 10;
    const uint32_t dwSelf = AllocTimer();
    // Starts itself again with 0 ms, at most ten times. Were that to expire within the same poll,
    // dwSelf would appear repeatedly in the first result below.
    Action restart = [&] { nRestartsLeft-- > 0 && Start(dwSelf, false, 0, restart); };
    Start(dwSelf, false, 10, restart);
    const uint32_t dwFar = AllocTimer();
    const uint32_t dwStarter = StartNew(false, 10, [&] { Start(dwFar, false, kMaxIntervalMs); });

    EXPECT_EQ(Advance(50), (Indices{dwSelf, dwStarter}));
    EXPECT_EQ(Advance(0), Indices{dwSelf});
    EXPECT_TRUE(IsTimerRunning({.dwIndex = dwFar}));
}

TEST_F(Wheel, AHandlerMayStopFreeAndReuseAnyTimer) {
    const uint32_t dwFirst = StartNew(true, 10, [this] {
        EXPECT_TRUE(FreeTimer(0));
        EXPECT_TRUE(FreeTimer(1));
        EXPECT_TRUE(Start(2, false, 0));
        EXPECT_TRUE(StopTimer({.dwIndex = 2}));
        // The index freed last is handed out first, so the new timer is 1 again. It has to expire
        // at 30 by its own interval, not at 10 with the timer that held the index before.
        EXPECT_EQ(StartNew(false, 20), 1U);
    });
    for (int i = 0; i < 3; ++i) {
        StartNew(false, 10);
    }
    EXPECT_EQ(Advance(10), (Indices{dwFirst, 3}));
    EXPECT_EQ(Advance(10), Indices{});
    EXPECT_EQ(Advance(10), Indices{1});
    EXPECT_EQ(Advance(100), Indices{});
}

TEST_F(Wheel, GroupsAndSingleTimersShareTheRecords) {
    EXPECT_FALSE(CreateGroup(200, 1));
    EXPECT_FALSE(CreateGroup(0, 0));
    EXPECT_FALSE(CreateGroup(0, 60001));
    for (const uint8_t bGroup : {0, 1, 199}) {
        EXPECT_TRUE(CreateGroup(bGroup, 60000));
    }
    EXPECT_FALSE(CreateGroup(1, 1));
    // Three groups of 60000 leave 20000 records, so 20001 is refused. After 19999 more, one record
    // is left, with index 199999.
    EXPECT_FALSE(CreateGroup(2, 20001));
    EXPECT_TRUE(CreateGroup(2, 19999));
    EXPECT_EQ(AllocTimer(), 199999U);
    EXPECT_EQ(AllocTimer(), kNoTimer);

    // A group's records are reached only through the group.
    EXPECT_FALSE(FreeTimer(5));
    EXPECT_FALSE(Start(5, false, 10));
    const Action fail = [] { ADD_FAILURE(); };
    EXPECT_FALSE(StartTimer({1, 60000}, false, 10, fail));
    EXPECT_TRUE(StartTimer({1, 59999}, false, 10, fail));
    EXPECT_TRUE(ReleaseGroup(1));
    EXPECT_FALSE(ReleaseGroup(1));
    // The timer started in group 1 would be due now, but releasing the group has dropped it.
    Advance(10);
    EXPECT_EQ(GetFreeCount(), 60000U);
    // The first record of the released group, which had followed the 60000 of group 0.
    EXPECT_EQ(AllocTimer(), 60000U);
}

}  // namespace
