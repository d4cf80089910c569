#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "baselib/wtimermanager.h"
#include "platform/linux/testclock.h"
#include "tests/support/wait.h"

namespace VIDIZAVO {
namespace {

TEST(WTimerManager, ALongTimerKeepsItsPeriodWithinTheTolerance) {
    constexpr uint32_t kBaseMs = 10000;
    constexpr uint32_t kPeriodMs = 30000;
    const TimerCallback count = [](uint32_t, void* pCalls) {
        ++*static_cast<std::atomic<uint64_t>*>(pCalls);
        return TIMER_KEEP;
    };
    std::atomic<uint64_t> nCalls = 0;
    WTimerManager timers(kBaseMs, kBaseMs, 0);
    ASSERT_TRUE(timers.Start(FALSE));
    const uint64_t nSetMs = GetTickCount64();
    timers.SetTimer(count, &nCalls, kPeriodMs);

    // Only the lower bound: how late a call is depends on when the thread gets to run.
    for (uint64_t nCall = 1; nCall <= 4; ++nCall) {
        ASSERT_TRUE(test::WaitUntil([&] {
            if (nCalls >= nCall) return true;
            platform::AdvanceClock(kBaseMs / 10);
            return false;
        }));
        EXPECT_GT(GetTickCount64() - nSetMs, nCall * (kPeriodMs - kBaseMs / 2));
    }
}

}  // namespace
}  // namespace VIDIZAVO
