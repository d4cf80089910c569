// A program of its own, because it replaces PeekMessageW to hold up a starting thread.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "baselib/wthread.h"
#include "platform/linux/testclock.h"
#include "tests/support/wait.h"

namespace {

std::latch g_mayStart(1);

}  // namespace

BOOL PeekMessageW(MSG*, HWND, UINT, UINT, UINT) {
    g_mayStart.wait();
    return FALSE;
}

namespace VIDIZAVO {
namespace {

struct LateThread : WThread {
    DWORD ThreadProc() override {
        m_dwErrorAtStart = GetLastError();
        return 0;
    }

    DWORD m_dwErrorAtStart = ~DWORD{0};
};

TEST(WThread, ALateThreadDoesNotUseAClosedStartEvent) {
    LateThread thread;
    std::atomic<bool> bStarted = false;
    std::jthread starter([&] { bStarted = thread.StartThread(); });
    EXPECT_TRUE(test::WaitUntil([&] {
        platform::AdvanceClock(WThread::kStartTimeoutMs);
        return bStarted.load();
    }));

    // It would get the value of a handle that was just closed.
    const WEvent bystander(WEvent::kManualReset);
    g_mayStart.count_down();
    starter.join();
    thread.StopThread();
    EXPECT_FALSE(bystander.Wait(0));
    EXPECT_EQ(thread.m_dwErrorAtStart, 0u);
}

}  // namespace
}  // namespace VIDIZAVO
