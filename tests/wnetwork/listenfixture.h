/*
 * Gives listen tests a notification target that can run code in the middle of an announcement, and
 * a fixture that opens listens, connects peers and reads their events in order. The usual path is
 * Listen, ConnectAndSend, NextAccepted for the socket id, then DataUntilClosed.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "baselib/notify.h"
#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"

namespace test {

// A callback target that runs a function when a connection is announced.
struct AcceptHook {
    // Runs within the notification, so a function that waits holds up the announcement.
    std::function<void(uint32_t dwListen)> onAccept;
    // Its answer becomes the hook's, so a refusal is passed on; without it the hook accepts.
    const NotifyInfo* pNext = nullptr;  // is told of everything afterwards
    // Holds this object's own address: a copy of the hook would still call back into the original.
    const NotifyInfo info{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify),
                          reinterpret_cast<uintptr_t>(this)};

    static BOOL OnNotify(uintptr_t context, uint32_t nEventType, uint32_t dwId, uint32_t,
                         uintptr_t) {
        const auto& hook = *reinterpret_cast<const AcceptHook*>(context);
        if (nEventType == WNET_EVENT_TCP_ACCEPT) hook.onAccept(dwId);
        return !hook.pNext || VIDIZAVO::DeliverNotify(*hook.pNext, nEventType, dwId);
    }
};

class ListenTest : public NetworkTest {
protected:
    static constexpr uint16_t kPort = 7300;

    // Returns the id of the listen, or 0 if it is refused.
    uint32_t Listen(uint16_t wPort = kPort) {
        return m_pNet->AddListen(kLoopbackIP, wPort, m_notified.Info());
    }

    static PeerConnection ConnectAndSend(std::string_view data, uint16_t wPort = kPort) {
        PeerConnection peer = PeerConnection::To(wPort);
        EXPECT_TRUE(peer.Send(data));
        return peer;
    }

    // The socket of the next announcement, or 0.
    uint32_t NextAccepted(uint32_t dwListen) {
        const Event event = NextTcp(dwListen);
        return TypeOf(event) == WNET_EVENT_TCP_ACCEPT ? event->dwSock : 0;
    }

    // All of a socket's data, which its close event must follow.
    std::string DataUntilClosed(uint32_t dwSock) {
        std::string data;
        Event event = NextTcp(dwSock);
        // Any other event ends the loop, so a missing close fails the check below while the data
        // so far is still returned.
        for (; TypeOf(event) == WNET_EVENT_TCP_DATA; event = NextTcp(dwSock)) {
            data += DataOf(event);
        }
        EXPECT_EQ(TypeOf(event), WNET_EVENT_TCP_CLOSED);
        return data;
    }

    // nCount is the total in the captured log, not the number still to come: a second connection
    // is awaited with 2.
    [[nodiscard]] bool WaitForConfirmed(size_t nCount) const {
        return m_capture.WaitFor(" successed,remoteip", nCount);
    }
};

}  // namespace test
