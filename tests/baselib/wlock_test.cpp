#include "baselib/wlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace VIDIZAVO {
namespace {

bool IsFreeForOthers(WLock& lock) {
    const auto attempt = [&] {
        if (!lock.TryLock()) return false;
        lock.UnLock();
        return true;
    };
    return std::async(std::launch::async, attempt).get();
}

TEST(WLock, IsHeldUntilTheOutermostHolderEnds) {
    WLock lock;
    {
        WAutoLock outer(&lock);
        {
            WAutoLock inner(&lock);
            WAutoLock none(nullptr);
        }
        EXPECT_FALSE(IsFreeForOthers(lock));
    }
    EXPECT_TRUE(IsFreeForOthers(lock));
}

TEST(WRWLock, AWriterIsAloneInBothModes) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    const platform::SlimLockApi* modes[] = {platform::FindSlimLockApi(), nullptr};
    for (const auto* pSlim : modes) {
        SCOPED_TRACE(pSlim ? "slim" : "fallback");
        WRWLock lock(pSlim);
        int nFirst = 0;
        int nSecond = 0;
        const auto write = [&] {
            WAutoWriteLock writer(&lock);
            ++nFirst;
            std::this_thread::yield();
            ++nSecond;
        };
        std::vector<std::jthread> threads(kThreads);
        for (std::jthread& thread : threads) {
            thread = std::jthread([&] {
                for (int i = 0; i < kRounds; ++i) {
                    write();
                    WAutoReadLock reader(&lock);
                    ASSERT_EQ(nFirst, nSecond);
                }
            });
        }
        threads.clear();
        EXPECT_EQ(nSecond, kThreads * kRounds);
    }
}

TEST(WRWLock, ReadersShareASlimLock) {
    WRWLock lock;
    std::atomic<bool> bEntered = false;
    std::jthread other;
    WAutoReadLock first(&lock);
    other = std::jthread([&] {
        WAutoReadLock second(&lock);
        bEntered = true;
    });
    EXPECT_TRUE(test::WaitUntil([&] { return bEntered.load(); }));
}

TEST(WSemaphore, CountsUpToItsMaximum) {
    WSemaphore semaphore(1, 2);
    EXPECT_FALSE(semaphore.Release(2));
    EXPECT_TRUE(semaphore.Release(1));
    EXPECT_EQ(semaphore.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(semaphore.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(semaphore.Wait(0), DWORD{WAIT_TIMEOUT});
}

}  // namespace
}  // namespace VIDIZAVO
