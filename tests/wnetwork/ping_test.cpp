#include "wnetwork/ping/ping.h"

#include <gmock/gmock.h>

#include <functional>
#include <thread>
#include <tuple>

#include "baselib/byteorder.h"
#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"
#include "wnetwork/ping/icmpecho.h"

namespace {

using namespace test;
using namespace WNET_NETWORK;
using testing::ElementsAre;
using VIDIZAVO::MakeIP;
using VIDIZAVO::WEvent;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOtherIP = MakeIP(127, 0, 0, 2);
// There is no route to it.
constexpr uint32_t kSilentIP = MakeIP(192, 0, 2, 1);

TEST(IcmpEcho, BuildsRequestsAndTakesOnlyWholeRepliesOfItsOwn) {
    // The example of RFC 1071, and the same with an odd byte.
    EXPECT_EQ(InternetChecksum(Bytes{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}), 0x0D22);
    EXPECT_EQ(InternetChecksum(Bytes{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7, 1}), 0x0D21);

    const EchoRequest request = MakeEchoRequest(0x1234, 2, 0xA1B2C3D4);
    EXPECT_EQ(InternetChecksum(request), 0);
    Bytes expected = {8, 0, request[2], request[3], 0x34, 0x12, 2, 0, 0xD4, 0xC3, 0xB2, 0xA1};
    expected.resize(44, 'E');
    EXPECT_THAT(request, testing::ElementsAreArray(expected));

    for (const size_t nHeader : {20, 60}) {
        SCOPED_TRACE(nHeader);
        Bytes packet(nHeader);
        packet[0] = static_cast<uint8_t>(0x40 | nHeader / 4);
        packet.insert(packet.end(), request.begin(), request.end());
        EXPECT_FALSE(ParseEchoReply(packet, 0x1234)) << "a request";
        packet[nHeader] = 0;
        EXPECT_FALSE(ParseEchoReply(packet, 0x1235));
        for (size_t nLength = 0; nLength <= packet.size(); ++nLength) {
            EXPECT_EQ(ParseEchoReply(std::span(packet).first(nLength), 0x1234),
                      nLength >= nHeader + 12 ? std::optional(0xA1B2C3D4) : std::nullopt)
                << nLength;
        }
    }
}

TEST(RoundTrips, DescribeTheLatestAnsweredPing) {
    RoundTrips trips;
    const auto values = [&] {
        return std::array{trips.GetMin(), trips.GetMax(), trips.GetAverage()};
    };
    EXPECT_FALSE(trips.IsFresh(100)) << "just after the clock has started or wrapped";

    for (const uint32_t dwRoundTrip : {20, 10, 62}) {
        trips.AddReply(dwRoundTrip, UINT32_MAX);
    }
    EXPECT_TRUE(trips.IsFresh(14998));
    EXPECT_FALSE(trips.IsFresh(14999));

    trips.BeginPing();
    EXPECT_THAT(values(), ElementsAre(10, 62, 30));
    trips.AddReply(40, 0);
    EXPECT_THAT(values(), ElementsAre(40, 40, 40));
    EXPECT_TRUE(trips.IsFresh(0));
}

// Runs a function at each notification.
struct Callback {
    static BOOL Call(uintptr_t context, uint32_t, uint32_t, uint32_t, uintptr_t userData) {
        reinterpret_cast<Callback*>(context)->body(userData);
        return TRUE;
    }

    NotifyInfo Info(uintptr_t userData = 0) {
        return {NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&Call),
                reinterpret_cast<uintptr_t>(this), userData};
    }

    std::function<void(uintptr_t)> body;
};

class Ping : public NetworkTest {
protected:
    void TearDown() override {
        m_released.Set();
        NetworkTest::TearDown();
    }

    // Keeps the ping thread inside a callback until m_released is set.
    void HoldPingThread() {
        ASSERT_EQ(m_pNet->Ping(kLoopbackIP, &m_holding), WNET_OK);
        ASSERT_TRUE(m_entered.Wait(kPatienceMs));
    }

    void ExpectAnswer(uint32_t dwIP) {
        ASSERT_EQ(m_pNet->Ping(dwIP, m_notified.Info()), WNET_OK);
        ASSERT_TRUE(m_notified.WaitFor(WNET_EVENT_PING_RESULT, dwIP));
    }

    WEvent m_entered{WEvent::kManualReset};
    WEvent m_released{WEvent::kManualReset};
    std::atomic<bool> m_bHolding = false;
    Callback m_hold{[this](uintptr_t) {
        m_bHolding = true;
        m_entered.Set();
        EXPECT_TRUE(m_released.Wait(kPatienceMs));
        m_bHolding = false;
    }};
    const NotifyInfo m_holding = m_hold.Info();
};

TEST_F(Ping, MeasuresAHostThatAnswersAndNeverNotifiesForASilentOne) {
    uint32_t dwMin = 7;
    uint32_t dwMax = 7;
    uint32_t dwAverage = 7;
    EXPECT_EQ(m_pNet->Ping(kLoopbackIP, nullptr), WNET_ERR_PARAM);
    EXPECT_EQ(m_pNet->CancelPing(kLoopbackIP, nullptr), WNET_ERR_PARAM);
    EXPECT_EQ(m_pNet->CancelPing(kLoopbackIP, m_notified.Info()), WNET_OK);
    EXPECT_EQ(m_pNet->GetPingResult(kLoopbackIP, &dwMin, &dwMax, &dwAverage), WNET_ERR_FAIL);
    EXPECT_EQ(dwMin, 7u);

    EXPECT_EQ(m_pNet->Ping(kSilentIP, m_notified.Info()), WNET_OK);
    EXPECT_EQ(m_pNet->Ping(kSilentIP, m_notified.Info()), WNET_OK);
    EXPECT_TRUE(m_capture.WaitFor("Ping sendto failed", 6));
    EXPECT_EQ(m_pNet->GetPingResult(kSilentIP, nullptr, nullptr, &dwAverage), WNET_OK);
    EXPECT_EQ(dwAverage, 15000u);

    ExpectAnswer(kLoopbackIP);
    EXPECT_EQ(m_pNet->GetPingResult(kLoopbackIP, &dwMin, &dwMax, &dwAverage), WNET_OK);
    EXPECT_LE(dwMin, dwAverage);
    EXPECT_LE(dwAverage, dwMax);
    EXPECT_LT(dwMax, 15000u);

    // A fresh result is told before Ping returns.
    EXPECT_EQ(m_pNet->Ping(kLoopbackIP, m_notified.Info()), WNET_OK);
    EXPECT_EQ(m_notified.Count(WNET_EVENT_PING_RESULT, kLoopbackIP), 2u);
    Stop();
    EXPECT_EQ(m_notified.All().size(), 2u);
}

TEST_F(Ping, OutlivesAPacketThatIsLongerThanItsBuffer) {
    const platform::UniqueSocket raw(platform::OpenSocket(platform::SocketType::kRawIcmp));
    Bytes packet(2000);
    VIDIZAVO::StoreLittleEndian(packet, 2, InternetChecksum(packet));
    ASSERT_EQ(platform::SendTo(raw.Get(), packet, {kLoopbackIP, 0}), 2000);
    ExpectAnswer(kLoopbackIP);
}

// The held callback stands for one that waits for a lock of this thread's.
TEST_F(Ping, TakesCallsDuringACallbackAndServesTheWaitersInOrder) {
    std::vector<uintptr_t> order;
    Callback waiter;
    const auto cancel = [&](uintptr_t userData) {
        const NotifyInfo notify = waiter.Info(userData);
        EXPECT_EQ(m_pNet->CancelPing(kOtherIP, &notify), WNET_OK);
    };
    waiter.body = [&](uintptr_t userData) {
        order.push_back(userData);
        if (userData != 1) return;
        cancel(1);
        cancel(4);
    };

    HoldPingThread();
    for (const uintptr_t userData : {1, 2, 3, 2, 4, 5}) {
        const NotifyInfo notify = waiter.Info(userData);
        EXPECT_EQ(m_pNet->Ping(kOtherIP, &notify), WNET_OK);
    }
    EXPECT_EQ(m_pNet->Ping(kOtherIP, m_notified.Info()), WNET_OK);
    cancel(2);
    cancel(9);
    EXPECT_EQ(m_pNet->CancelPing(kLoopbackIP, m_notified.Info()), WNET_OK);
    EXPECT_TRUE(m_bHolding);
    m_released.Set();

    EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_PING_RESULT, kOtherIP));
    Stop();
    EXPECT_THAT(order, ElementsAre(1, 3, 2, 5));
}

TEST_F(Ping, CancelWaitsForTheRunningCallbackOfItsRecord) {
    HoldPingThread();
    WEvent cancelled(WEvent::kManualReset);
    const std::jthread canceller([&] {
        EXPECT_EQ(m_pNet->CancelPing(kLoopbackIP, &m_holding), WNET_OK);
        EXPECT_FALSE(m_bHolding);
        cancelled.Set();
    });
    constexpr DWORD kChanceMs = 100;
    EXPECT_FALSE(cancelled.Wait(kChanceMs));
    m_released.Set();
}

}  // namespace
