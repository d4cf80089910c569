#include <atomic>

#include "platform/testing.h"
#include "platform/thread.h"
#include "tests/platform/kernelhelpers.h"

namespace test {
namespace {

TEST(Threads, HaveTheirOwnIdErrorAndExitCode) {
    const Handle finish = ManualEvent();
    SetLastError(ERROR_DISK_FULL);
    const Thread thread([&] {
        platform::SetCurrentThreadName("SessionWorkingThread");
        EXPECT_TRUE(BecomesSignalled(finish));
        EXPECT_NE(GetLastError(), ERROR_DISK_FULL);
        return GetCurrentThreadId();
    });
    DWORD dwExitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &dwExitCode));
    EXPECT_EQ(dwExitCode, STILL_ACTIVE);
    EXPECT_FALSE(IsSignalled(thread));
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
    EXPECT_FALSE(SetThreadPriority(thread, 9));

    SetEvent(finish);
    EXPECT_EQ(thread.Result(), thread.Id());
    EXPECT_NE(thread.Id(), GetCurrentThreadId());
    EXPECT_TRUE(IsSignalled(thread)) << "an ended thread stays signalled";
}

TEST(Threads, StandStillUntilTheLastResume) {
    std::atomic<uint64_t> nSteps = 0;
    std::atomic<bool> bStop = false;
    const Thread thread([&] {
        while (!bStop) {
            ++nSteps;
        }
        return 0;
    });
    const auto standsStill = [&] {
        const uint64_t nBefore = nSteps;
        Sleep(50);
        return nSteps == nBefore;
    };
    EXPECT_TRUE(WaitUntil([&] { return nSteps > 0; }));
    EXPECT_EQ(ResumeThread(thread), 0U);
    EXPECT_EQ(SuspendThread(thread), 0U);
    EXPECT_EQ(SuspendThread(thread), 1U);
    EXPECT_TRUE(WaitUntil(standsStill));
    EXPECT_EQ(ResumeThread(thread), 2U);
    EXPECT_TRUE(standsStill());
    bStop = true;
    EXPECT_EQ(ResumeThread(thread), 1U);
    EXPECT_EQ(thread.Result(), 0U);
}

TEST(Threads, LeaveNothingBehindWhetherAwaitedOrNot) {
    using platform::testing::CountHandles;
    using platform::testing::CountThreads;
    const Handle finish = ManualEvent();
    const auto awaitFinish = [](void* hFinish)
                                 WINAPI -> DWORD { return WaitForSingleObject(hFinish, INFINITE); };
    // A sanitizer starts a thread of its own together with our first, so that one is kept.
    const Handle kept = ManualEvent();
    const Thread first([&] { return awaitFinish(kept); });
    const size_t nThreads = CountThreads();
    const size_t nHandles = CountHandles();
    {
        const Handle unawaited(CreateThread(nullptr, 0, awaitFinish, finish, 0, nullptr));
        const Thread awaited([&] { return awaitFinish(finish); });
        EXPECT_EQ(CountThreads(), nThreads + 2);
        EXPECT_EQ(CountHandles(), nHandles + 2);
        SetEvent(finish);
    }
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == nThreads; }));
    EXPECT_EQ(CountHandles(), nHandles);
    SetEvent(kept);
}

}  // namespace
}  // namespace test
