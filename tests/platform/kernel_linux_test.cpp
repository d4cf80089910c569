// What the Linux layer promises beyond Windows, and what Wine does not model.

#include <atomic>
#include <bit>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/testclock.h"
#include "platform/thread.h"
#include "tests/platform/kernelhelpers.h"
#include "tests/support/sleepers.h"

namespace test {
namespace {

constexpr DWORD kHourMs = 3'600'000;

std::filesystem::path TaskFolder(DWORD dwThreadId) {
    return "/proc/self/task/" + std::to_string(dwThreadId);
}

TEST(Kernel, SignalGoesStraightToTheSleepers) {
    const Handle event = AutoEvent();
    const auto wait = [&] { return WaitForSingleObject(event, kPatienceMs); };
    const Thread first(wait), second(wait);
    ASSERT_TRUE(FallsAsleep(first.Id()) && FallsAsleep(second.Id()));
    SetEvent(event);
    SetEvent(event);
    EXPECT_FALSE(IsSignalled(event));
    EXPECT_EQ(first.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(second.Result(), WAIT_OBJECT_0);
}

// What a test clock's step waits for before it moves on.
TEST(Kernel, OnlySleepingThreadsAreStill) {
    std::atomic<bool> bBusy = true;
    const Handle event = AutoEvent();
    const Thread worker([&] {
        while (bBusy) {
        }
        return WaitForSingleObject(event, kPatienceMs);
    });
    EXPECT_FALSE(OthersAsleep());
    bBusy = false;
    EXPECT_TRUE(AllOthersFallStill());
    SetEvent(event);
    EXPECT_EQ(worker.Result(), WAIT_OBJECT_0);
}

TEST(Kernel, ClosedHandleStaysClosedAndItsWaitGoesOn) {
    const Handle other = AutoEvent();
    const HANDLE handles[] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), other};
    const Thread thread([&] { return WaitForMultipleObjects(2, handles, FALSE, kPatienceMs); });
    ASSERT_TRUE(FallsAsleep(thread.Id()));
    EXPECT_TRUE(CloseHandle(handles[0]));
    EXPECT_FALSE(SetEvent(handles[0]));
    SetEvent(other);
    EXPECT_EQ(thread.Result(), WAIT_OBJECT_0 + 1);

    const Handle successor = ManualEvent();
    for (HANDLE hBad : {handles[0], INVALID_HANDLE_VALUE}) {
        EXPECT_FALSE(SetEvent(hBad));
        EXPECT_FALSE(CloseHandle(hBad));
    }
    EXPECT_FALSE(IsSignalled(successor));
}

TEST(Kernel, WaitingWriterHoldsBackNewReaders) {
    const platform::SlimLockApi& api = *platform::FindSlimLockApi();
    void* pWord = nullptr;
    api.Initialize(&pWord);
    DWORD dwValue = 0;

    api.AcquireShared(&pWord);
    const Thread writer([&] {
        api.AcquireExclusive(&pWord);
        dwValue = 1;
        api.ReleaseExclusive(&pWord);
        return 0;
    });
    EXPECT_TRUE(FallsAsleep(writer.Id()));
    const Thread reader([&] {
        api.AcquireShared(&pWord);
        const DWORD dwSeen = dwValue;
        api.ReleaseShared(&pWord);
        return dwSeen;
    });
    EXPECT_TRUE(FallsAsleep(reader.Id()));
    api.ReleaseShared(&pWord);
    EXPECT_EQ(reader.Result(), 1U);
}

TEST(Kernel, ThreadKnowsItsIdAtOnceAndIsGoneAfterTheWait) {
    struct Record {
        DWORD dwId = 0;
        bool bDestroyed = false;
    };
    const auto run = [](void* pArgument) -> DWORD {
        auto* pRecord = static_cast<Record*>(pArgument);
        EXPECT_EQ(pRecord->dwId, GetCurrentThreadId());
        platform::SetCurrentThreadName("SessionWorkingThread");
        std::string name;
        std::ifstream(TaskFolder(pRecord->dwId) / "comm") >> name;
        EXPECT_EQ(name, "SessionWorkingT");
        thread_local const std::shared_ptr<Record> pLast(pRecord, [](Record* pEnding) {
            Sleep(1);
            pEnding->bDestroyed = true;
        });
        return 0;
    };
    for (int i = 0; i < 100; ++i) {
        Record record;
        const Handle thread(CreateThread(nullptr, 0, run, &record, 0, &record.dwId));
        ASSERT_TRUE(BecomesSignalled(thread));
        ASSERT_FALSE(std::filesystem::exists(TaskFolder(record.dwId)));
        ASSERT_TRUE(record.bDestroyed);
    }
}

TEST(Kernel, FullMessageQueueRefusesAPost) {
    const auto post = [] { return PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0); };
    const Thread thread([&] {
        for (int i = 0; i < 10000; ++i) {
            EXPECT_TRUE(post());
        }
        EXPECT_EQ(ErrorOf(post()), ERROR_NOT_ENOUGH_QUOTA);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        EXPECT_TRUE(post());
        EXPECT_FALSE(post());
        return 0;
    });
}

TEST(TestClock, EndsTheWaitsWhoseTimeHasCome) {
    const Handle event = ManualEvent();
    const Thread sleeper([] { return Sleep(kHourMs), 0; });
    const Thread due(
        [] { return MsgWaitForMultipleObjects(0, nullptr, FALSE, kHourMs, QS_ALLEVENTS); });
    const Thread later([&] { return WaitForSingleObject(event, 2 * kHourMs); });
    const Thread never([&] { return WaitForSingleObject(event, INFINITE); });
    for (const Thread* pThread : {&sleeper, &due, &later, &never}) {
        EXPECT_TRUE(FallsAsleep(pThread->Id()));
    }

    const ULONGLONG nTick = GetTickCount64();
    platform::AdvanceClock(kHourMs);
    EXPECT_NEAR(GetTickCount64() - nTick, kHourMs, kPatienceMs);
    EXPECT_EQ(sleeper.Result(), 0U);
    EXPECT_EQ(due.Result(), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(later, 20), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(later.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(never.Result(), WAIT_OBJECT_0);
}

TEST(TestClock, SetsWallTimeAloneAndLocalTimeFollowsTheZone) {
    setenv("TZ", "EAST-8", 1);
    tzset();
    const ULONGLONG nTick = GetTickCount64();
    platform::SetSystemClock(1'709'218'800'000);  // 2024-02-29 15:00 UTC
    EXPECT_LT(GetTickCount64() - nTick, kPatienceMs);

    platform::AdvanceClock(kHourMs);
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_EQ(std::tuple(local.wYear, local.wMonth, local.wDay, local.wHour),
              std::tuple(2024, 3, 1, 0));

    FILETIME utc, shifted, back;
    GetSystemTimeAsFileTime(&utc);
    FileTimeToLocalFileTime(&utc, &shifted);
    LocalFileTimeToFileTime(&shifted, &back);
    EXPECT_EQ(std::bit_cast<int64_t>(shifted) - std::bit_cast<int64_t>(utc),
              int64_t{8} * kHourMs * 10'000);
    EXPECT_EQ(std::bit_cast<int64_t>(back), std::bit_cast<int64_t>(utc));

    unsetenv("TZ");
    tzset();
    platform::SetSystemClock(std::time(nullptr) * 1000);
}

}  // namespace
}  // namespace test
