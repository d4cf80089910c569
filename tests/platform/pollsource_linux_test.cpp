#include <array>
#include <atomic>

#include "platform/linux/testclock.h"
#include "platform/linux/testsource.h"
#include "platform/testing.h"
#include "tests/platform/kernelhelpers.h"
#include "tests/support/sleepers.h"

namespace test {
namespace {

using platform::testing::PairSource;

struct Slot {
    Slot() { EXPECT_TRUE(pSource->Select(event)); }
    ~Slot() { pSource->Select(nullptr); }

    Thread Waiter() const {
        return Thread([this] { return WaitForSingleObject(event, kPatienceMs); });
    }

    const Handle event = ManualEvent();
    const std::shared_ptr<PairSource> pSource = std::make_shared<PairSource>();
};

bool Polls(const Thread& thread) {
    return FallsAsleep(thread.Id(), SleepsIn::kEpoll);
}

TEST(PollSource, OneWaitRecordsAllThatIsReadyAndNobodyStarves) {
    std::array<Slot, MAXIMUM_WAIT_OBJECTS> slots;
    std::vector<HANDLE> handles;
    for (const Slot& slot : slots) {
        handles.push_back(slot.event);
    }
    const auto look = [&] {
        return WaitForMultipleObjects(slots.size(), handles.data(), FALSE, 0);
    };
    EXPECT_EQ(look(), WAIT_TIMEOUT);

    // Highest first, and twice: each is ready again as soon as it has been served.
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        slot->pSource->Feed();
        slot->pSource->Feed();
    }
    for (size_t i = 0; i < 2 * slots.size(); ++i) {
        ASSERT_EQ(look(), i % slots.size());
        slots[i % slots.size()].pSource->Take();
    }
    EXPECT_EQ(look(), WAIT_TIMEOUT);
}

TEST(PollSource, UnwantedReadinessLetsTheThreadSleepUntilItIsRearmed) {
    const Slot slot;
    slot.pSource->Feed();
    slot.pSource->Feed();
    ASSERT_TRUE(IsSignalled(slot.event));
    for (const bool bHangUp : {false, true}) {
        SCOPED_TRACE(bHangUp);
        ResetEvent(slot.event);
        if (bHangUp) slot.pSource->HangUp();
        const Thread thread = slot.Waiter();
        EXPECT_TRUE(Polls(thread));
        slot.pSource->Take();
        EXPECT_EQ(thread.Result(), WAIT_OBJECT_0);
    }

    // Armed, but with no use for the hang-up that it has already recorded.
    slot.pSource->Take();
    const Thread thread = slot.Waiter();
    EXPECT_TRUE(Polls(thread));
    SetEvent(slot.event);
    EXPECT_EQ(thread.Result(), WAIT_OBJECT_0);
    EXPECT_EQ(slot.pSource->CountRecords(), 3);
}

TEST(PollSource, ReachesSleepersAndLaterThreadsAndLeavesNothingBehind) {
    const size_t nHandles = platform::testing::CountHandles();
    {
        const Slot slot;
        EXPECT_FALSE(std::make_shared<PairSource>()->Select(slot.event));
        for (int nRound = 0; nRound < 3; ++nRound) {
            slot.pSource->Select(nullptr);
            const Thread first = slot.Waiter(), second = slot.Waiter();
            EXPECT_TRUE(FallsAsleep(first.Id()) && FallsAsleep(second.Id()));
            EXPECT_TRUE(slot.pSource->Select(slot.event));
            EXPECT_TRUE(Polls(first) && Polls(second));
            slot.pSource->Feed();
            EXPECT_EQ(first.Result(), WAIT_OBJECT_0);
            EXPECT_EQ(second.Result(), WAIT_OBJECT_0);
            slot.pSource->Take();

            slot.pSource->Feed();
            EXPECT_EQ(slot.Waiter().Result(), WAIT_OBJECT_0);
            slot.pSource->Take();
        }
    }
    EXPECT_EQ(platform::testing::CountHandles(), nHandles);
}

TEST(PollSource, SourcesComeAndGoUnderAWaitingThread) {
    const Handle event = AutoEvent(), stop = ManualEvent();
    const HANDLE handles[] = {stop, event};
    const Thread thread([&] {
        DWORD dwResult = 0;
        do {
            dwResult = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        } while (dwResult == WAIT_OBJECT_0 + 1);
        return dwResult;
    });
    // Each source gets the descriptor, and often the memory, of the one before it.
    for (int i = 0; i < 3000 && !HasFailure(); ++i) {
        const auto pSource = std::make_shared<PairSource>();
        EXPECT_TRUE(pSource->Select(event));
        const bool bFed = i % 2 == 0;
        if (bFed) pSource->Feed();
        if (i % 30 == 0) {
            EXPECT_TRUE(WaitUntil([&] { return pSource->CountRecords() == 1; }));
        }
        std::this_thread::yield();
        pSource->Select(nullptr);
        EXPECT_LE(pSource->CountRecords(), bFed ? 1 : 0);
    }
    SetEvent(stop);
    EXPECT_EQ(thread.Result(), WAIT_OBJECT_0);
}

TEST(PollSource, BothClocksEndTheWait) {
    constexpr DWORD kHourMs = 3'600'000;
    const Slot slot;
    EXPECT_EQ(WaitForSingleObject(slot.event, 5), WAIT_TIMEOUT);
    const Thread thread([&] { return WaitForSingleObject(slot.event, kHourMs); });
    EXPECT_TRUE(Polls(thread));
    platform::AdvanceClock(kHourMs);
    EXPECT_EQ(thread.Result(), WAIT_TIMEOUT);
    SetEvent(slot.event);
}

TEST(PollSource, WithoutDescriptorsTheWaitFailsAndRecovers) {
    const Slot slot;
    const Handle stop = AutoEvent();
    const HANDLE handles[] = {slot.event, stop};
    const Thread thread([&] {
        const auto look = [&] { return WaitForMultipleObjects(2, handles, FALSE, 0); };
        slot.pSource->Feed();
        DWORD dwResult = 0, dwError = 0, dwStopped = 0;
        // The sanitizers' check of an object's type needs descriptors the first time.
        FindCloseChangeNotification(
            FindFirstChangeNotificationW(L".", FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE));
        SetEvent(stop);
        look();
        HANDLE hChange = nullptr;
        {
            const platform::testing::DescriptorShortage shortage;
            hChange = FindFirstChangeNotificationW(L".", FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
            dwResult = look();
            dwError = GetLastError();
            SetEvent(stop);
            dwStopped = look();
        }
        EXPECT_EQ(hChange, INVALID_HANDLE_VALUE);
        EXPECT_EQ(dwResult, WAIT_FAILED);
        EXPECT_EQ(dwError, ERROR_TOO_MANY_OPEN_FILES);
        EXPECT_EQ(dwStopped, WAIT_OBJECT_0 + 1);
        return look();
    });
    EXPECT_EQ(thread.Result(), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace test
