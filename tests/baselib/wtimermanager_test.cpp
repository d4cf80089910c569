#include "baselib/wtimermanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/wait.h"

namespace VIDIZAVO {
namespace {

constexpr uint32_t kBaseMs = 2;
constexpr uint32_t kEveryCheck = 0;

class Sink : public ITimer {
public:
    explicit Sink(std::function<int(uint32_t)> action = [](uint32_t) { return TIMER_KEEP; })
        : m_action(std::move(action)) {}

    int Calls() const { return m_nCalls; }
    bool WaitForCalls(int nCalls) const {
        return test::WaitUntil([&] { return m_nCalls >= nCalls; });
    }

private:
    int OnTimer(uint32_t dwTimerID) override {
        ++m_nCalls;
        return m_action(dwTimerID);
    }

    std::function<int(uint32_t)> m_action;
    std::atomic<int> m_nCalls = 0;
};

class WTimerManagerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_timers.Start(FALSE)); }

    // Gives every live timer of the lowest level a few chances to fire.
    void LetChecksPass() {
        Sink witness;
        const uint32_t dwID = m_timers.SetTimer(&witness, kEveryCheck);
        EXPECT_TRUE(witness.WaitForCalls(3));
        m_timers.KillTimer(dwID);
    }

    WTimerManager m_timers{kBaseMs, 100 * kBaseMs};
};

TEST_F(WTimerManagerTest, TimersRepeatUntilTheyAskToEndInBothModes) {
    const TimerCallback once = [](uint32_t, void* pCalls) {
        ++*static_cast<std::atomic<int>*>(pCalls);
        return TIMER_REMOVE;
    };
    for (BOOL bMultimedia : {TRUE, FALSE}) {
        SCOPED_TRACE(bMultimedia);
        Sink fine;
        Sink coarse([](uint32_t) { return TIMER_REMOVE + 1; });
        Sink distant;
        std::atomic<int> nOnce = 0;
        m_timers.Stop();
        EXPECT_EQ(m_timers.SetTimer(&fine, kBaseMs), 0u);

        ASSERT_TRUE(m_timers.Start(bMultimedia));
        EXPECT_EQ(m_timers.SetTimer(nullptr, kBaseMs), 0u);
        EXPECT_EQ(m_timers.SetTimer(nullptr, nullptr, kBaseMs), 0u);
        EXPECT_EQ(m_timers.SetTimer(once, &nOnce, kEveryCheck), 1u);
        EXPECT_EQ(m_timers.SetTimer(&fine, kBaseMs), 2u);
        m_timers.SetTimer(&coarse, 10 * kBaseMs);
        m_timers.SetTimer(&distant, UINT32_MAX);
        EXPECT_TRUE(fine.WaitForCalls(3) && coarse.WaitForCalls(2));
        m_timers.Stop();
        EXPECT_EQ(nOnce, 1);
        EXPECT_EQ(distant.Calls(), 0);
    }
    EXPECT_FALSE(WTimerManager(0, 100).Start(FALSE));
}

TEST_F(WTimerManagerTest, ACallbackKillsItselfAndTheNextTimer) {
    Sink victim;
    const uint32_t dwVictim = m_timers.SetTimer(&victim, kEveryCheck);
    std::atomic<int> nCallsAtKill = 0;
    Sink killer([&](uint32_t dwID) {
        m_timers.KillTimer(dwVictim);
        m_timers.KillTimer(dwID);
        nCallsAtKill = victim.Calls();
        return TIMER_KEEP;
    });
    m_timers.SetTimer(&killer, kEveryCheck);
    LetChecksPass();
    m_timers.Stop();
    EXPECT_EQ(killer.Calls(), 1);
    EXPECT_EQ(victim.Calls(), nCallsAtKill);
}

TEST_F(WTimerManagerTest, KillWaitsForItsOwnTimersCallbackOnly) {
    // Long enough for a kill that does not wait to show itself.
    constexpr DWORD kLingerMs = 100;
    for (bool bStopping : {false, true}) {
        SCOPED_TRACE(bStopping);
        WEvent killing(WEvent::kManualReset);
        WEvent killed(WEvent::kManualReset);
        std::atomic<bool> bReturned = false;
        Sink other;
        Sink slow([&](uint32_t) {
            EXPECT_TRUE(killing.Wait(test::kPatienceMs));
            EXPECT_FALSE(killed.Wait(kLingerMs));
            bReturned = true;
            return TIMER_KEEP;
        });
        const uint32_t dwOther = m_timers.SetTimer(&other, kEveryCheck);
        const uint32_t dwSlow = m_timers.SetTimer(&slow, kEveryCheck);
        EXPECT_TRUE(slow.WaitForCalls(1));
        m_timers.KillTimer(dwOther);
        const int nOtherCalls = other.Calls();

        std::jthread stopper;
        if (bStopping) {
            stopper = std::jthread([&] { m_timers.Stop(); });
            EXPECT_EQ(m_timers.WaitForStop(test::kPatienceMs), WThread::kWaitStop);
        }
        killing.Set();
        m_timers.KillTimer(dwSlow);
        EXPECT_TRUE(bReturned);
        killed.Set();

        const int nSlowCalls = slow.Calls();
        if (!bStopping) LetChecksPass();
        EXPECT_EQ(slow.Calls(), nSlowCalls);
        EXPECT_EQ(other.Calls(), nOtherCalls);
    }
}

TEST_F(WTimerManagerTest, ADeferredRemovalSparesTheNextTimerOfThatId) {
    std::atomic<uint32_t> dwFreedID = 0;
    Sink idle;
    Sink heir;
    // The newer timer is called first, so within one check the id is freed and taken again.
    Sink setter([&](uint32_t) {
        if (dwFreedID == 0) return TIMER_KEEP;
        for (int i = 0; i < 98; ++i) {
            m_timers.SetTimer(&idle, UINT32_MAX);
        }
        EXPECT_EQ(m_timers.SetTimer(&heir, kEveryCheck), dwFreedID);
        return TIMER_REMOVE;
    });
    Sink quitter([&](uint32_t dwID) {
        m_timers.KillTimer(dwID);
        dwFreedID = dwID;
        return TIMER_REMOVE;
    });
    m_timers.SetTimer(&setter, kEveryCheck);
    m_timers.SetTimer(&quitter, kEveryCheck);
    EXPECT_TRUE(test::WaitUntil([&] { return setter.Calls() > 0 && heir.Calls() > 0; }));
    LetChecksPass();
    EXPECT_TRUE(heir.WaitForCalls(heir.Calls() + 1));
    m_timers.Stop();
}

TEST_F(WTimerManagerTest, ASinkMayBeFreedRightAfterItsKill) {
    const auto setAndKill = [&] {
        for (uint32_t i = 0; i < 60; ++i) {
            const auto pSink = std::make_unique<Sink>();
            const uint32_t dwID = m_timers.SetTimer(pSink.get(), kEveryCheck);
            EXPECT_TRUE(pSink->WaitForCalls(i % 2));
            m_timers.KillTimer(dwID);
        }
    };
    const std::jthread threads[] = {std::jthread(setAndKill), std::jthread(setAndKill)};
}

}  // namespace
}  // namespace VIDIZAVO
