#include "wnetwork/netevent.h"

#include <gmock/gmock.h>

#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"

namespace {

using namespace test;
using namespace WNET_NETWORK;
using testing::ElementsAre;
using NetEvent = NetworkTest;

constexpr uint32_t kId = 300;
constexpr UINT kMessage = WM_USER + 1;

bool PushData(SockEventQueue& queue) {
    EventPtr event = MakeEvent(WNET_EVENT_TCP_DATA, kId, {});
    return queue.PushData(event);
}

TEST_F(NetEvent, ReachesATargetOfEveryMode) {
    constexpr uint16_t kPort = 7000;
    const VIDIZAVO::WEvent signal(VIDIZAVO::WEvent::kAutoReset);
    const NotifyInfo byEvent = {NOTIFY_MODE_EVENT, reinterpret_cast<uintptr_t>(signal.GetHandle())};
    const uint32_t dwSock = m_pNet->CreateUdpSock(kLoopbackIP, kPort, FALSE, &byEvent, 0);
    UdpPeer peer;
    const auto sendTo = [&](const NotifyInfo& notify) {
        EXPECT_EQ(m_pNet->SetUdpNotify(dwSock, &notify), WNET_OK);
        EXPECT_TRUE(peer.Send("x", {kLoopbackIP, kPort}));
    };

    sendTo(byEvent);
    EXPECT_TRUE(signal.Wait(kPatienceMs));
    EXPECT_EQ(DataOf(PopUdp(dwSock)), "x");

    const HWND hWnd = platform::CreateMessageWindow();
    for (const HWND hTarget : {HWND{}, hWnd}) {
        sendTo(hTarget ? NotifyInfo{NOTIFY_MODE_WINDOW_MESSAGE, reinterpret_cast<uintptr_t>(hWnd),
                                    kMessage}
                       : NotifyInfo{NOTIFY_MODE_THREAD_MESSAGE, GetCurrentThreadId(), kMessage});
        MSG msg = {};
        ASSERT_TRUE(
            WaitUntil([&] { return PeekMessageW(&msg, nullptr, kMessage, kMessage, PM_REMOVE); }));
        EXPECT_EQ(msg.hwnd, hTarget);
        EXPECT_EQ(msg.wParam, WNET_EVENT_UDP_DATA);
        EXPECT_EQ(msg.lParam, static_cast<LPARAM>(dwSock));
        EXPECT_EQ(DataOf(PopUdp(dwSock)), "x");
    }

    sendTo(*m_notified.Info());
    EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_UDP_DATA, dwSock));
    DestroyWindow(hWnd);
}

TEST_F(NetEvent, ThatCannotBeDeliveredIsLogged) {
    EXPECT_FALSE(WNET_Notify(1, WNET_EVENT_TCP_DATA, nullptr));
    const NotifyInfo kUnusable[] = {
        {}, {NOTIFY_MODE_INTERFACE, 1}, {NOTIFY_MODE_CALLBACK, 0}, {6, 1}};
    for (const NotifyInfo& notify : kUnusable) {
        EXPECT_FALSE(WNET_Notify(kId, WNET_EVENT_TCP_DATA, &notify));
    }
    EXPECT_TRUE(m_capture.WaitFor("Failed to notify event,eventtype = 4099,sock = 300,", 4));
    EXPECT_EQ(m_capture.Count("Failed to notify"), 4u);
}

TEST_F(NetEvent, DataIsAnnouncedOncePerBurstAndAgainAfterAFailure) {
    SockEventQueue queue(20);
    queue.Open(kId, *m_notified.Info(), 0);
    const auto announcementsOfTwo = [&] {
        const size_t nBefore = m_notified.All().size();
        EXPECT_TRUE(PushData(queue) && PushData(queue));
        return m_notified.All().size() - nBefore;
    };
    EXPECT_EQ(announcementsOfTwo(), 1u);
    EXPECT_EQ(announcementsOfTwo(), 0u);
    while (queue.Pop(kId)) {
    }
    m_notified.Refuse(true);
    EXPECT_EQ(announcementsOfTwo(), 2u);
    m_notified.Refuse(false);
    EXPECT_EQ(announcementsOfTwo(), 1u);

    // Data must not hide behind another kind of event of which the owner never heard.
    m_notified.Refuse(true);
    EXPECT_FALSE(queue.Notify(WNET_EVENT_TCP_SEND_COMPLETE));
    m_notified.Refuse(false);
    EXPECT_EQ(announcementsOfTwo(), 1u);
}

TEST_F(NetEvent, QueuePassesToANewTargetAndIsEmptyOnceClosed) {
    SockEventQueue queue(3);
    EXPECT_FALSE(PushData(queue));
    queue.Open(kId, {}, 1);
    EventPtr connected = MakeEvent(WNET_EVENT_TCP_CONNECTED, kId, {});
    ASSERT_TRUE(queue.Push(connected) && PushData(queue) && PushData(queue));
    EXPECT_FALSE(PushData(queue));

    queue.SetNotify(*m_notified.Info());
    EXPECT_THAT(m_notified.All(), ElementsAre(Notification{WNET_EVENT_TCP_CONNECTED, kId}));
    queue.SetUserData(2);
    EXPECT_FALSE(queue.Pop(kId + 1));
    EXPECT_EQ(queue.Pop(kId)->dwUserData, 2u);
    queue.Close();
    EXPECT_FALSE(queue.Pop(kId));
}

TEST(ConvertAddress, CopiesWithinAFamilyAndMapsIPv4ToIPv6) {
    using platform::testing::MakeSocketAddress;
    using enum platform::AddressFamily;
    std::array<std::byte, platform::kSocketAddressSize> converted{};
    auto v4 = MakeSocketAddress(kIPv4, 80);
    auto v6 = MakeSocketAddress(kIPv6, 80);
    const std::array ip{std::byte{10}, std::byte{1}, std::byte{2}, std::byte{3}};
    std::ranges::copy(ip, v4.begin() + 4);
    std::fill_n(v6.begin() + 18, 2, std::byte{0xFF});
    std::ranges::copy(ip, v6.begin() + 20);

    EXPECT_TRUE(ConvertAddress(v4.data(), kIPv4, converted));
    EXPECT_TRUE(std::equal(v4.begin(), v4.end(), converted.begin()));
    for (const auto& source : {v4, v6}) {
        converted.fill(std::byte{1});
        EXPECT_TRUE(ConvertAddress(source.data(), kIPv6, converted));
        EXPECT_THAT(converted, testing::ElementsAreArray(v6));
    }
    EXPECT_FALSE(ConvertAddress(v6.data(), kIPv4, converted));
    EXPECT_FALSE(ConvertAddress(v4.data(), kOther, converted));
    EXPECT_FALSE(ConvertAddress(MakeSocketAddress(kOther, 80).data(), kOther, converted));
}

}  // namespace
