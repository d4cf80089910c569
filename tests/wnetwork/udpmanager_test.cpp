// What cannot be brought about from outside: a failed registration, a close report and the sweep.
#include "wnetwork/udp/udpmanager.h"

#include <functional>

#include "tests/wnetwork/udpfixture.h"
#include "wnetwork/globalconfig.h"

namespace test {
namespace {

using namespace WNET_NETWORK;

// Its one timer is never called.
class IdleTimers : public VIDIZAVO::ITimerManager {
public:
    static constexpr uint32_t kTimerID = 9;

    BOOL Start(BOOL) override { return TRUE; }
    void Stop() override {}
    uint32_t SetTimer(VIDIZAVO::TimerCallback, void*, uint32_t) override { return 0; }
    // This overload alone hands out an id, and Sweep passes the same id to OnTimer in place of a
    // running timer.
    uint32_t SetTimer(VIDIZAVO::ITimer*, uint32_t) override { return kTimerID; }
    void KillTimer(uint32_t) override {}
};

// Registers the socket for real and then returns what m_afterAdd decides. The hook therefore runs
// while the socket is already live but CreateSock has not returned, and it can make a registration
// look failed.
class ObservedManager : public CEventUdpManager {
public:
    CUdpSock* m_pLastSock = nullptr;
    std::function<uint32_t()> m_afterAdd = [] { return WNET_OK; };

private:
    uint32_t AddSock(CEventUdpSock* pSock) override {
        m_pLastSock = pSock;
        EXPECT_EQ(CEventUdpManager::AddSock(pSock), WNET_OK);
        return m_afterAdd();
    }
};

class UdpManagerTest : public UdpTest {
protected:
    void SetUp() override {
        UdpTest::SetUp();
        // This manager is separate from the one behind m_pNet. It is started after the base
        // fixture and stopped before it.
        ASSERT_EQ(m_manager.Start(CGlobalConfig::BufferPool(), &m_timers, 1), WNET_OK);
    }

    void TearDown() override {
        m_manager.Stop();
        UdpTest::TearDown();
    }

    uint32_t CreateSock() {
        return m_manager.CreateSock(kLoopbackIP, kPort, FALSE, m_notified.Info(), 0);
    }
    // The temporary Event gives the message back once its type is read; 0 means that nothing was
    // queued.
    uint32_t PopType() { return TypeOf(Event(m_manager.PopupMsg(1, 0))); }
    void Sweep() { m_manager.OnTimer(IdleTimers::kTimerID); }

    IdleTimers m_timers;
    ObservedManager m_manager;
};

TEST_F(UdpManagerTest, ASocketIsKnownBeforeItNotifiesAndGoneWhenItsRegistrationFails) {
    m_manager.SetPacedCtr(TRUE, kAmpleBitrate);
    m_manager.m_afterAdd = [] { return WNET_ERR_FAIL; };
    EXPECT_EQ(CreateSock(), 0U);
    // The id is already free again, so there is nothing to close, and the next create gets 1 once
    // more.
    EXPECT_EQ(m_manager.CloseSock(1), WNET_ERR_FAIL);

    m_manager.m_afterAdd = [this] {
        EXPECT_TRUE(m_peer.Send("early", kLocal));
        // The datagram is announced and popped under id 1 before the registration returns, so the
        // socket must be entered under its id before it is registered.
        EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_UDP_DATA, 1));
        EXPECT_EQ(PopType(), WNET_EVENT_UDP_DATA);
        return WNET_OK;
    };
    EXPECT_EQ(CreateSock(), 1U);
}

TEST_F(UdpManagerTest, TheSweepRepeatsACloseReportUntilItIsDelivered) {
    ASSERT_EQ(CreateSock(), 1U);
    Sweep();
    EXPECT_EQ(PopType(), 0U);

    m_notified.Refuse(true);
    m_manager.m_pLastSock->OnClose();
    Sweep();
    m_notified.Refuse(false);
    Sweep();
    Sweep();
    // OnClose and the first sweep after it are refused, the second sweep is accepted, and the last
    // has nothing left to report: 1 + 1 + 1 + 0 = 3 attempts.
    EXPECT_EQ(m_notified.Count(WNET_EVENT_UDP_CLOSED, 1), 3U);
    EXPECT_EQ(PopType(), WNET_EVENT_UDP_CLOSED);
}

TEST_F(UdpManagerTest, ACloseReportWaitsForRoomInTheQueue) {
    ASSERT_EQ(CreateSock(), 1U);
    // Keeps sending without popping until the log shows that the queue of socket 1 has overflowed.
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < 100; ++i) {
            m_peer.Send("x", kLocal);
        }
        return m_capture.Count("PushMsg failed,sockId = 1.") > 0;
    }));
    m_manager.m_pLastSock->OnClose();
    Sweep();
    EXPECT_EQ(m_notified.Count(WNET_EVENT_UDP_CLOSED, 1), 0U);

    for (uint32_t i = 0; i < CUdpSock::kEventQueueCapacity; ++i) {
        ASSERT_EQ(PopType(), WNET_EVENT_UDP_DATA);
    }
    uint32_t nEventType = 0;
    // The test makes no sweep between draining the queue and this pop, so the report gets in
    // without one; the sweep below must not add a second notification.
    EXPECT_TRUE(WaitUntil([&] { return (nEventType = PopType()) != 0; }));
    EXPECT_EQ(nEventType, WNET_EVENT_UDP_CLOSED);
    Sweep();
    EXPECT_EQ(m_notified.Count(WNET_EVENT_UDP_CLOSED, 1), 1U);
}

}  // namespace
}  // namespace test
