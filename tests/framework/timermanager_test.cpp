/*
 * Runs a TimerManager against the real clock and checks how an expiry reaches its receiver in the
 * different notify modes, how group timers get their ids, and how SetTimer repeats. The fixture
 * takes one single timer before it starts the manager, so that timer has the first id and one
 * record of the pool is in use in each test. Expiries are waited for, and receivers leave their
 * results in atomics that the test body polls.
 */
#include "framework/timermanager.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/thread.h"
#include "tests/framework/frameworklogcapture.h"

namespace {

// The top byte is the group, 255 for single timers, and the rest is the index. Index 7 of group 5
// is therefore 0x05000007.
constexpr uint32_t kFirstId = 0xFF000000;
constexpr uint32_t kAllTimers = 200000;
constexpr UINT kMessage = WM_USER + 1;

// A notification holds its target as an integer. For a Sink the callers name IWTimer explicitly,
// so the pointer becomes one to the interface before its type is lost.
template <typename T>
uintptr_t Word(T* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

struct Sink : IWTimer {
    HRESULT OnTimer(uint32_t dwTimerId) override {
        dwLastId = dwTimerId;
        return result;
    }
    HRESULT result = S_OK;
    std::atomic<uint32_t> dwLastId = 0;
};

class Timers : public test::FrameworkLogTest {
protected:
    void SetUp() override {
        m_timers.MallocTimer(m_timer);
        ASSERT_TRUE(m_timers.Start());
    }

    void TearDown() override { m_timers.Stop(); }

    // Starts a single shot of 5 ms and returns once the timer no longer runs. A failed assertion
    // leaves only this helper, and the test goes on.
    void ExpireOnce(const PvTimerNotify& notify) {
        ASSERT_TRUE(m_timer->Start(FALSE, 5, &notify));
        ASSERT_TRUE(test::WaitUntil([&] { return !m_timer->IsRunning(); }));
    }

    TimerManager m_timers{nullptr};
    std::shared_ptr<IPvTimer> m_timer;
};

TEST_F(Timers, DeliversInEveryModeAndLogsFailures) {
    EXPECT_TRUE(m_timer->IsMyId(kFirstId));
    const HWND hWnd = platform::CreateMessageWindow();
    ExpireOnce({NOTIFY_MODE_THREAD_MESSAGE, GetCurrentThreadId(), kMessage, 0, 7});
    ExpireOnce({NOTIFY_MODE_WINDOW_MESSAGE, Word(hWnd), kMessage, 0, 7});
    // The thread message was posted first and has no window, so the null handle is expected before
    // hWnd.
    for (const HWND hExpected : {HWND{}, hWnd}) {
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, kMessage, kMessage, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, hExpected);
        EXPECT_EQ(msg.wParam, kFirstId);
        EXPECT_EQ(msg.lParam, 7);
    }
    DestroyWindow(hWnd);

    Sink sink;
    ExpireOnce({NOTIFY_MODE_INTERFACE, Word<IWTimer>(&sink)});
    EXPECT_EQ(sink.dwLastId, kFirstId);
    // Answers FALSE on a mismatch, which would add a failure line to the count at the end.
    const PvTimerCallback check = [](uintptr_t message, uint32_t dwId, uintptr_t lParam,
                                     uint32_t dwReserved, uintptr_t userData) -> BOOL {
        return message == 1 && dwId == kFirstId && userData == 2 && lParam == 3 && dwReserved == 0;
    };
    ExpireOnce({NOTIFY_MODE_CALLBACK, Word(check), 1, 2, 3});

    sink.result = S_FALSE;
    ExpireOnce({NOTIFY_MODE_INTERFACE, Word<IWTimer>(&sink)});
    // Message, user data and lParam are 0 here, so the check answers FALSE.
    ExpireOnce({NOTIFY_MODE_CALLBACK, Word(check)});
    // Each mode fails once for want of a usable target. With the S_FALSE sink and the FALSE
    // callback before them, that makes 2 + 6 = 8 lines.
    for (uint32_t nMode = 1; nMode <= 6; ++nMode) {
        ExpireOnce({nMode, nMode == NOTIFY_MODE_THREAD_MESSAGE ? 0x7FFFFFF0U : 0U});
    }
    ASSERT_TRUE(m_capture.WaitFor("nNotifyMode: 6, groupnum = 255, id_idx = 0, result: 0."));
    EXPECT_EQ(m_capture.Count("Failed to notify timer out event"), 8U);
}

TEST_F(Timers, GroupsNumberTheirTimersAndHandlesFreeThem) {
    std::shared_ptr<IPvGroupTimer> group;
    std::shared_ptr<IPvGroupTimer> second;
    // Only the low 16 bits count as the size: 0x10008 gives 8 timers, so index 7 starts below and
    // index 8 is refused.
    m_timers.CreateGroupTimer(group, 5, 0x10008);
    // Group 5 is taken, so the second handle stays empty.
    m_timers.CreateGroupTimer(second, 5, 1);
    ASSERT_TRUE(group);
    EXPECT_FALSE(second);

    Sink sink;
    const PvTimerNotify notify{NOTIFY_MODE_INTERFACE, Word<IWTimer>(&sink)};
    EXPECT_FALSE(group->Start(8, TRUE, 10, &notify));
    EXPECT_FALSE(group->Start(7, 2, 10, &notify));
    EXPECT_FALSE(group->Start(7, TRUE, 10, nullptr));
    EXPECT_TRUE(group->Start(7, TRUE, 10, &notify));
    EXPECT_TRUE(test::WaitUntil([&] { return sink.dwLastId == 0x05000007; }));
    EXPECT_TRUE(group->IsMyId(0x05000007));
    EXPECT_FALSE(group->IsMyId(kFirstId));
    EXPECT_EQ(group->IndexOf(0x05000007), 7);
    // KillTimer refuses a group's timer and leaves it running; only the group can stop it.
    EXPECT_EQ(m_timers.KillTimer(0x05000007), E_UNEXPECTED);
    EXPECT_TRUE(group->IsRunning(7));
    EXPECT_TRUE(group->Stop(7));

    // Dropping the group's handle gives back its eight records and ReleaseTimer the fixture's one,
    // which fills the pool again.
    group.reset();
    m_timers.ReleaseTimer(m_timer);
    EXPECT_EQ(m_timers.GetFreeCount(), kAllTimers);
}

TEST_F(Timers, SetTimerRepeatsUntilItsCallbackKillsIt) {
    struct State {
        TimerManager& timers;
        std::atomic<int> nCalls = 0;
    } state{m_timers};
    const TimerAllocatorCallback callback = [](uint32_t dwId, uintptr_t userData) {
        auto* pState = reinterpret_cast<State*>(userData);
        if (++pState->nCalls == 2) pState->timers.KillTimer(dwId);
    };
    const NotifyInfo notify{NOTIFY_MODE_CALLBACK, Word(callback), 0, Word(&state)};
    EXPECT_EQ(m_timers.SetTimer(0, &notify), 0U);
    EXPECT_EQ(m_timers.SetTimer(2621431, &notify), 0U);
    EXPECT_EQ(m_timers.SetTimer(100, nullptr), 0U);
    EXPECT_EQ(m_timers.KillTimer(0), E_UNEXPECTED);

    // With the manager stopped, the timer can be set and the time read before any tick can count.
    m_timers.Stop();
    const uint32_t dwId = m_timers.SetTimer(1, &notify);
    EXPECT_EQ(dwId, kFirstId + 1);
    const DWORD dwStart = timeGetTime();
    ASSERT_TRUE(m_timers.Start());
    EXPECT_TRUE(test::WaitUntil([&] { return state.nCalls == 2; }));
    // Two calls take at least 190 ms, so the requested 1 ms is not taken literally.
    EXPECT_GE(timeGetTime() - dwStart, 190U);
    EXPECT_EQ(m_timers.KillTimer(dwId), E_UNEXPECTED);
    EXPECT_EQ(m_timers.GetFreeCount(), kAllTimers - 1);
}

}  // namespace
