#include <array>
#include <atomic>
#include <deque>

#include "platform/thread.h"
#include "tests/platform/kernelhelpers.h"

namespace test {
namespace {

TEST(Sync, EventsStaySetOrReleaseOneWait) {
    const Handle manual = ManualEvent();
    const Handle automatic(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(manual, 5), WAIT_TIMEOUT);

    SetEvent(automatic);
    EXPECT_TRUE(IsSignalled(automatic));
    EXPECT_FALSE(IsSignalled(automatic)) << "signals do not add up";

    std::deque<Thread> threads;
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&] { return WaitForSingleObject(manual, kPatienceMs); });
    }
    SetEvent(manual);
    for (const Thread& thread : threads) {
        EXPECT_EQ(thread.Result(), WAIT_OBJECT_0);
    }
    EXPECT_TRUE(IsSignalled(manual));
    ResetEvent(manual);
    EXPECT_FALSE(IsSignalled(manual));
}

TEST(Sync, SemaphoreKeepsToItsLimits) {
    for (const auto& [nInitial, nMaximum] : {std::pair{-1, 1}, {2, 1}, {0, 0}}) {
        EXPECT_EQ(ErrorOf(CreateSemaphoreW(nullptr, nInitial, nMaximum, nullptr)),
                  ERROR_INVALID_PARAMETER);
    }
    const Handle semaphore(CreateSemaphoreW(nullptr, 1, 3, nullptr));
    EXPECT_EQ(ErrorOf(ReleaseSemaphore(semaphore, 3, nullptr)), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(ErrorOf(ReleaseSemaphore(semaphore, INT32_MAX, nullptr)), ERROR_TOO_MANY_POSTS);
    LONG nPrevious = 0;
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &nPrevious));
    EXPECT_EQ(nPrevious, 1);
    for (const bool bExpected : {true, true, true, false}) {
        EXPECT_EQ(IsSignalled(semaphore), bExpected);
    }
}

TEST(Sync, WaitTakesOnlyTheLowestSignalledObject) {
    const Handle first = AutoEvent();
    const Handle second(CreateSemaphoreW(nullptr, 1, 1, nullptr));
    const Handle last = AutoEvent();
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS + 1> handles;
    handles.fill(first);
    handles[1] = second;
    handles[MAXIMUM_WAIT_OBJECTS - 1] = last;

    SetEvent(last);
    for (const DWORD dwExpected :
         {DWORD{1}, DWORD{MAXIMUM_WAIT_OBJECTS - 1}, DWORD{WAIT_TIMEOUT}}) {
        EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, handles.data(), FALSE, 0),
                  dwExpected);
    }
    SetEvent(first);
    EXPECT_TRUE(IsSignalled(first)) << "a wait that is over must take nothing";

    for (const DWORD dwCount : {DWORD{0}, DWORD{handles.size()}}) {
        EXPECT_EQ(WaitForMultipleObjects(dwCount, handles.data(), FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Sync, BadHandlesFail) {
    const Handle event = AutoEvent();
    const Handle semaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr));
    EXPECT_EQ(ErrorOf(SetEvent(semaphore)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(ReleaseSemaphore(event, 1, nullptr)), ERROR_INVALID_HANDLE);

    HANDLE hClosed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(hClosed);
    for (HANDLE hBad : {hClosed, HANDLE{}}) {
        EXPECT_EQ(ErrorOf(SetEvent(hBad)), ERROR_INVALID_HANDLE);
        EXPECT_EQ(ErrorOf(CloseHandle(hBad)), ERROR_INVALID_HANDLE);
        EXPECT_EQ(WaitForSingleObject(hBad, 0), WAIT_FAILED);
    }
}

// Releases race with each other and with time-outs, which is where a unit gets lost or doubled.
TEST(Sync, EveryUnitIsTakenExactlyOnce) {
    constexpr int kUnits = 3000;
    const Handle first(CreateSemaphoreW(nullptr, 0, kUnits, nullptr));
    const Handle second(CreateSemaphoreW(nullptr, 0, kUnits, nullptr));
    const Handle done = ManualEvent();
    const std::array<HANDLE, 3> handles = {first, second, done};
    std::array<std::atomic<int>, 2> taken{};
    {
        std::deque<Thread> consumers;
        for (const DWORD dwTimeout : {DWORD{0}, DWORD{1}, DWORD{INFINITE}, DWORD{INFINITE}}) {
            consumers.emplace_back([&, dwTimeout] {
                for (;;) {
                    const DWORD dwIndex =
                        WaitForMultipleObjects(handles.size(), handles.data(), FALSE, dwTimeout);
                    if (dwIndex < taken.size()) {
                        ++taken[dwIndex];
                    } else if (dwIndex != WAIT_TIMEOUT) {
                        return 0;
                    }
                }
            });
        }
        const auto produce = [](HANDLE hSemaphore) {
            for (int i = 0; i < kUnits; ++i) {
                EXPECT_TRUE(ReleaseSemaphore(hSemaphore, 1, nullptr));
            }
            return 0;
        };
        const Thread producer([&] { return produce(first); });
        produce(second);
        producer.Result();
        SetEvent(done);
    }
    EXPECT_EQ(taken[0], kUnits);
    EXPECT_EQ(taken[1], kUnits);
}

TEST(Sync, CriticalSectionIsRecursive) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    const auto tryEnter = [&] {
        const BOOL bEntered = TryEnterCriticalSection(&section);
        if (bEntered) LeaveCriticalSection(&section);
        return bEntered;
    };
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(Thread(tryEnter).Result());
    LeaveCriticalSection(&section);
    EXPECT_TRUE(Thread(tryEnter).Result());
    DeleteCriticalSection(&section);
}

TEST(Sync, SlimLockIsSharedByReadersOnly) {
    const platform::SlimLockApi* pApi = platform::FindSlimLockApi();
    ASSERT_NE(pApi, nullptr);
    void* pWord = &pWord;
    pApi->Initialize(&pWord);

    constexpr int kRounds = 300;
    constexpr int kPairs = 3;
    int nValue = 0;  // Odd only while a writer holds the lock.
    const auto read = [&] {
        for (int i = 0; i < kRounds; ++i) {
            pApi->AcquireShared(&pWord);
            EXPECT_EQ(nValue % 2, 0);
            pApi->ReleaseShared(&pWord);
        }
        return 0;
    };
    const auto write = [&] {
        for (int i = 0; i < kRounds; ++i) {
            pApi->AcquireExclusive(&pWord);
            ++nValue;
            Sleep(0);
            ++nValue;
            pApi->ReleaseExclusive(&pWord);
        }
        return 0;
    };

    std::deque<Thread> threads;
    pApi->AcquireShared(&pWord);
    EXPECT_EQ(threads.emplace_back(read).Result(), 0U);
    for (int i = 0; i < kPairs; ++i) {
        threads.emplace_back(write);
        threads.emplace_back(read);
    }
    EXPECT_EQ(nValue, 0);
    pApi->ReleaseShared(&pWord);
    threads.clear();
    EXPECT_EQ(nValue, 2 * kRounds * kPairs);
}

}  // namespace
}  // namespace test
