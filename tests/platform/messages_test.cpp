#include <array>
#include <deque>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "tests/platform/kernelhelpers.h"

namespace test {
namespace {

using Values = std::vector<WPARAM>;

BOOL PostToSelf(WPARAM value, UINT nMessage = WM_USER) {
    return PostThreadMessageW(GetCurrentThreadId(), nMessage, value, 0);
}

Values TakeAll(HWND hWnd = nullptr, UINT nFirst = 0, UINT nLast = 0) {
    Values values;
    for (MSG msg; PeekMessageW(&msg, hWnd, nFirst, nLast, PM_REMOVE);) {
        values.push_back(msg.wParam);
    }
    return values;
}

DWORD AwaitMessage(HANDLE hOther, DWORD dwMilliseconds) {
    return MsgWaitForMultipleObjects(1, &hOther, FALSE, dwMilliseconds, QS_ALLEVENTS);
}

TEST(Messages, KeepTheirOrderAndTheirWords) {
    TakeAll();
    EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, UINTPTR_MAX, INTPTR_MIN));
    for (const UINT nRemove : {PM_NOREMOVE, PM_REMOVE}) {
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, nRemove));
        EXPECT_EQ(msg.hwnd, nullptr);
        EXPECT_EQ(msg.message, UINT{WM_QUIT});
        EXPECT_EQ(msg.wParam, UINTPTR_MAX);
        EXPECT_EQ(msg.lParam, INTPTR_MIN);
    }
    for (UINT i = 0; i < 6; ++i) {
        PostToSelf(i, WM_USER + i);
    }
    EXPECT_EQ(TakeAll(nullptr, WM_USER + 2, WM_USER + 3), (Values{2, 3}));
    EXPECT_EQ(TakeAll(), (Values{0, 1, 4, 5}));
}

TEST(Messages, OnlyNewOnesEndAWaitAndObjectsComeFirst) {
    const Handle event = AutoEvent();
    TakeAll();
    EXPECT_EQ(AwaitMessage(event, 5), WAIT_TIMEOUT);
    PostToSelf(1);
    PostToSelf(2);
    SetEvent(event);
    EXPECT_EQ(AwaitMessage(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(AwaitMessage(event, 0), WAIT_OBJECT_0 + 1);

    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(AwaitMessage(event, 0), WAIT_TIMEOUT);
    PostToSelf(3);
    EXPECT_EQ(AwaitMessage(event, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(TakeAll(), (Values{2, 3}));
}

TEST(Messages, NeedALiveThreadWithAQueue) {
    const Handle ready = AutoEvent();
    const Handle proceed = AutoEvent();
    DWORD dwId = 0;
    HWND hWnd = nullptr;
    std::thread thread([&] {
        dwId = GetCurrentThreadId();
        SetEvent(ready);
        BecomesSignalled(proceed);
        hWnd = platform::CreateMessageWindow();
        TakeAll();
        SetEvent(ready);
        BecomesSignalled(proceed);
        EXPECT_EQ(TakeAll(), (Values{2, 3}));
    });
    BecomesSignalled(ready);
    EXPECT_EQ(ErrorOf(PostThreadMessageW(dwId, WM_USER, 1, 0)), ERROR_INVALID_THREAD_ID);
    SetEvent(proceed);

    BecomesSignalled(ready);
    EXPECT_TRUE(PostThreadMessageW(dwId, WM_USER, 2, 0));
    EXPECT_TRUE(PostMessageW(hWnd, WM_USER, 3, 0));
    EXPECT_EQ(ErrorOf(DestroyWindow(hWnd)), ERROR_ACCESS_DENIED);
    SetEvent(proceed);

    thread.join();
    EXPECT_FALSE(PostThreadMessageW(dwId, WM_USER, 4, 0));
    EXPECT_EQ(ErrorOf(PostMessageW(hWnd, WM_USER, 4, 0)), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Messages, ForAWindowShareTheQueueAndEndWithTheWindow) {
    HWND hKept = platform::CreateMessageWindow();
    HWND hDestroyed = platform::CreateMessageWindow();
    TakeAll();
    WPARAM value = 0;
    for (HWND hWnd : {hDestroyed, HWND{}, hKept, hDestroyed, hKept, HWND{}}) {
        EXPECT_TRUE(PostMessageW(hWnd, WM_USER, value++, 0));
    }
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, hKept, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hKept);
    EXPECT_EQ(msg.wParam, 2U);

    EXPECT_TRUE(DestroyWindow(hDestroyed));
    EXPECT_EQ(ErrorOf(PostMessageW(hDestroyed, WM_USER, 0, 0)), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(TakeAll(), (Values{1, 4, 5}));
    EXPECT_TRUE(DestroyWindow(hKept));
}

TEST(Messages, FromSeveralThreadsAllArriveInEachOnesOrder) {
    constexpr WPARAM kEach = 2000;
    const Handle never = ManualEvent();
    const DWORD dwReceiver = GetCurrentThreadId();
    TakeAll();

    std::array<WPARAM, 3> next{};
    std::deque<Thread> senders;
    for (size_t nSender = 0; nSender < next.size(); ++nSender) {
        senders.emplace_back([=] {
            for (WPARAM i = 0; i < kEach; ++i) {
                EXPECT_TRUE(PostThreadMessageW(dwReceiver, WM_USER, i, nSender));
            }
            return 0;
        });
    }
    for (size_t nLeft = kEach * next.size(); nLeft > 0;) {
        ASSERT_EQ(AwaitMessage(never, kPatienceMs), WAIT_OBJECT_0 + 1);
        for (MSG msg; PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); --nLeft) {
            ASSERT_EQ(msg.wParam, next.at(msg.lParam)++);
        }
    }
}

}  // namespace
}  // namespace test
