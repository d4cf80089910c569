// Lets a long time pass for a running framework. Linux only.
//
// The timer wheel drops ticks when the clock jumps far, so the clock moves in steps. Each is
// awaited until the wheel has delivered what fell due, and until every other thread of the process
// sleeps again: otherwise a thread that the scheduler keeps waiting would read a clock that has run
// on, and act late on an expiry or count a time-out from a later start. Whatever the test makes
// happen between steps may still be under way, and so may the kernel's own timers, such as those
// of TCP, which follow real time: wait for the effect.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/linux/testclock.h"
#include "tests/support/sessionhost.h"
#include "tests/support/sleepers.h"

namespace test {

inline constexpr uint32_t kClockStepMs = 500;

// Stops early once the condition holds or the clock has moved on by dwLimitMs, and tells whether
// the condition holds. It is asked before every step, so it can also play a peer that answers
// heartbeats.
template <typename Condition>
bool AdvanceUntil(const Framework& framework, uint32_t dwLimitMs, Condition&& condition) {
    std::shared_ptr<IPvTimer> pTimer;
    framework.Query<IPvTimerManager>(IID_IPvTimerManager)->MallocTimer(pTimer);
    const PvTimerCallback pfnIgnore = [](auto...) -> BOOL { return TRUE; };
    const PvTimerNotify notify{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(pfnIgnore)};
    // The clock runs on while the steps are awaited, and that counts towards the limit.
    const uint64_t nEndMs = GetTickCount64() + dwLimitMs;
    while (!condition()) {
        const uint64_t nNowMs = GetTickCount64();
        if (nNowMs >= nEndMs) return false;
        const auto dwStepMs =
            static_cast<uint32_t>(std::min<uint64_t>(nEndMs - nNowMs, kClockStepMs));
        EXPECT_TRUE(pTimer->Start(FALSE, dwStepMs, &notify));
        platform::AdvanceClock(dwStepMs);
        EXPECT_TRUE(WaitUntil([&] { return !pTimer->IsRunning(); }));
        EXPECT_TRUE(AllOthersFallStill());
    }
    return true;
}

template <typename Condition>
bool AdvanceUntil(SessionHost& host, uint32_t dwLimitMs, Condition&& condition) {
    return AdvanceUntil(host.GetFramework(), dwLimitMs, condition);
}

// For a Framework or a SessionHost.
void Advance(auto& host, uint32_t dwMs) {
    AdvanceUntil(host, dwMs, [] { return false; });
}

}  // namespace test
