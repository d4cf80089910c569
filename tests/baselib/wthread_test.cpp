#include "baselib/wthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace VIDIZAVO {
namespace {

constexpr UINT kMessage = WM_USER + 100;
constexpr DWORD kExitCode = 42;

class Worker : public WThread {
public:
    explicit Worker(std::function<void(Worker&)> body)
        : WThread("Worker"), m_body(std::move(body)) {}

    using WThread::RunMessageLoop;
    using WThread::TakeMessage;

private:
    DWORD ThreadProc() override {
        m_body(*this);
        return kExitCode;
    }

    std::function<void(Worker&)> m_body;
};

TEST(WThread, KeepsOnlyANameThatFits) {
    const std::string longest(127, 'x');
    EXPECT_EQ(WThread(longest.c_str()).GetName(), longest);
    EXPECT_STREQ(WThread((longest + "x").c_str()).GetName(), "");
    EXPECT_STREQ(WThread().GetName(), "");
}

TEST(WThread, StartsStopsAndStartsAgain) {
    std::atomic<DWORD> dwOwnID = 0;
    Worker worker([&](Worker& self) {
        EXPECT_EQ(self.GetThreadID(), GetCurrentThreadId());
        EXPECT_EQ(self.WaitForStop(0), WThread::kWaitTimeout);
        dwOwnID = self.GetThreadID();
        EXPECT_EQ(self.WaitForStop(INFINITE), WThread::kWaitStop);
    });
    worker.StopThread();
    for (BOOL bWaitForQueue : {TRUE, FALSE}) {
        dwOwnID = 0;
        ASSERT_TRUE(worker.StartThread(bWaitForQueue, nullptr));
        EXPECT_TRUE(worker.StartThread(bWaitForQueue, nullptr));
        EXPECT_TRUE(test::WaitUntil([&] { return dwOwnID != 0; }));
        NotifyInfo notify{.userData = 7};
        worker.GetMsgNotify(&notify, kMessage);
        EXPECT_EQ(notify, (NotifyInfo{NOTIFY_MODE_THREAD_MESSAGE, dwOwnID, kMessage, 7}));

        worker.SignalStop();
        DWORD dwCode = 0;
        EXPECT_TRUE(
            test::WaitUntil([&] { return worker.GetExitCode(&dwCode) && dwCode == kExitCode; }));
        EXPECT_TRUE(worker.IsRunning());

        worker.StopThread();
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(worker.GetThreadID(), 0u);
        EXPECT_FALSE(WThread::PostMessage(&worker, kMessage));
    }
}

TEST(WThread, TheLoopHandlesMessagesInOrderAndRunsWhenIdle) {
    std::vector<WPARAM> sent(500);
    std::iota(sent.begin(), sent.end(), 0);
    std::vector<WPARAM> received;
    std::atomic<int> nRoundsAfterLast = 0;
    Worker worker([&](Worker& self) {
        self.RunMessageLoop(
            1, [&](const MSG& msg) { received.push_back(msg.wParam); },
            [&] { nRoundsAfterLast += received.size() == sent.size(); });
    });
    ASSERT_TRUE(worker.StartThread());
    for (WPARAM wParam : sent) {
        EXPECT_TRUE(WThread::PostMessage(&worker, kMessage, wParam));
    }
    EXPECT_TRUE(test::WaitUntil([&] { return nRoundsAfterLast >= 3; }));
    worker.StopThread();
    EXPECT_EQ(received, sent);
}

TEST(WThread, StopsAlthoughItsQueueNeverEmpties) {
    std::atomic<bool> bBusy = false;
    Worker worker([&](Worker& self) {
        self.RunMessageLoop(INFINITE, [&](const MSG&) {
            WThread::PostMessage(&self, kMessage);
            bBusy = true;
        });
    });
    ASSERT_TRUE(worker.StartThread());
    WThread::PostMessage(&worker, kMessage);
    EXPECT_TRUE(test::WaitUntil([&] { return bBusy.load(); }));
    worker.StopThread();
}

TEST(WThread, LeavesMessagesQueuedWithoutARecordAndAfterAStop) {
    std::atomic<bool> bWoken = false;
    Worker worker([&](Worker& self) {
        WThread::PostMessage(&self, kMessage);
        EXPECT_EQ(self.WaitForMessage(INFINITE, nullptr), WThread::kWaitTimeout);
        bWoken = true;
        self.WaitForStop(INFINITE);
        MSG msg;
        EXPECT_EQ(self.WaitForMessage(INFINITE, &msg), WThread::kWaitStop);
        EXPECT_TRUE(Worker::TakeMessage(&msg));
    });
    ASSERT_TRUE(worker.StartThread());
    EXPECT_TRUE(test::WaitUntil([&] { return bWoken.load(); }));
    worker.StopThread();
}

TEST(WThread, CanBePostedToWhileItStartsAndStops) {
    Worker worker([](Worker& self) { self.RunMessageLoop(INFINITE, [](const MSG&) {}); });
    std::jthread poster([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            if (worker.IsRunning()) WThread::PostMessage(&worker, kMessage);
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(worker.StartThread());
        worker.StopThread();
    }
}

TEST(WThread, MayDeleteItselfBeforeItsStarterReturns) {
    struct Counted : WThread {
        explicit Counted(std::atomic<int>* pDeleted) : m_pDeleted(pDeleted) {}
        ~Counted() override { ++*m_pDeleted; }
        std::atomic<int>* m_pDeleted;
    };
    constexpr int kThreads = 50;
    std::atomic<int> nDeleted = 0;
    for (int i = 0; i < kThreads; ++i) {
        auto* pThread = new Counted(&nDeleted);
        pThread->SetAutoDelete(TRUE);
        ASSERT_TRUE(pThread->StartThread(i % 2, nullptr));
    }
    EXPECT_TRUE(test::WaitUntil([&] { return nDeleted == kThreads; }));
}

}  // namespace
}  // namespace VIDIZAVO
