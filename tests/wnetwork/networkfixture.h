#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/network.h"
#include "tests/logging/logmgrfixture.h"
#include "tests/support/wait.h"
#include "wnetwork/fwnetwork.h"

namespace test {

struct Notification {
    uint32_t nEventType;
    uint32_t dwId;

    bool operator==(const Notification&) const = default;
};

// A callback target that keeps what it is told. Safe from any thread; it must outlive its sockets.
class NotifyRecorder {
public:
    const NotifyInfo* Info() const { return &m_info; }

    // While it refuses, deliveries are recorded but fail.
    void Refuse(bool bRefuse) { m_bRefuse = bRefuse; }

    std::vector<Notification> All() const {
        const std::lock_guard lock(m_lock);
        return m_notifications;
    }

    size_t Count(uint32_t nEventType, uint32_t dwId) const {
        return std::ranges::count(All(), Notification{nEventType, dwId});
    }

    // Until there are that many, earlier ones included.
    [[nodiscard]] bool WaitFor(uint32_t nEventType, uint32_t dwId, size_t nCount = 1) const {
        return WaitUntil([&] { return Count(nEventType, dwId) >= nCount; });
    }

private:
    static BOOL OnNotify(uintptr_t context, uint32_t nEventType, uint32_t dwId, uint32_t,
                         uintptr_t) {
        auto* pThis = reinterpret_cast<NotifyRecorder*>(context);
        const std::lock_guard lock(pThis->m_lock);
        pThis->m_notifications.push_back({nEventType, dwId});
        return !pThis->m_bRefuse;
    }

    const NotifyInfo m_info{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify),
                            reinterpret_cast<uintptr_t>(this)};
    std::atomic<bool> m_bRefuse = false;
    mutable std::mutex m_lock;
    std::vector<Notification> m_notifications;  // Guarded by m_lock.
};

struct EventFreer {
    void operator()(WNET_EVENT* pEvent) const { WNET_FreeEvent(0, pEvent); }
};

// Must end before the library stops.
using Event = std::unique_ptr<WNET_EVENT, EventFreer>;

inline std::string DataOf(const Event& event) {
    if (!event || !event->pData) return {};
    return {reinterpret_cast<const char*>(event->pData), event->dwDataLen};
}

// 0 for no event.
inline uint32_t TypeOf(const Event& event) {
    return event ? event->nEventType : 0;
}

// Runs the network library without the framework; its log lines go to m_capture. It is started
// before each test, and Restart gives it other limits.
class NetworkTest : public LogMgrTest {
protected:
    static constexpr uint32_t kDefaultMaxSocks = 200;

    void SetUp() override {
        ASSERT_TRUE(m_pMgr->AddLogWriter(m_nLoggerId, &m_capture));
        ASSERT_TRUE(Restart(kDefaultMaxSocks, kDefaultMaxSocks));
    }

    void TearDown() override {
        m_network.Stop();
        LogMgrTest::TearDown();
    }

    [[nodiscard]] bool Restart(uint32_t dwMaxTcpSocks, uint32_t dwMaxUdpSocks) {
        Stop();
        return m_network.Init(TRUE, TRUE, dwMaxTcpSocks, dwMaxUdpSocks);
    }

    // The logger stays attached.
    void Stop() {
        m_network.Stop();
        WNET_SetLogger(m_pMgr, m_nLoggerId);
    }

    // The lines so far that contain the text. The loggers write on threads of their own, so they
    // are flushed first: a line logged before the call is counted.
    size_t Logged(std::string_view text) {
        m_pMgr->FlushAllLoggers();
        return m_capture.Count(text);
    }

    // Until the network's pinger has read an answer, and so holds for good the descriptors that its
    // waits need. Before that it may take one and give it back while a test takes them all away.
    [[nodiscard]] bool WaitForThePinger() {
        constexpr char kAnswered[] = "ProcessPacket WNET_EVENT_PING_RESULT";
        const size_t nAnswered = Logged(kAnswered);
        return m_pNet->Ping(kLoopbackIP, m_notified.Info()) == WNET_OK &&
               m_capture.WaitFor(kAnswered, nAnswered + 1);
    }

    // The oldest event, or null at once. The TCP forms serve listens too.
    Event PopTcp(uint32_t dwId) { return Event(m_pNet->PopupTcpMsg(dwId, 0)); }
    Event PopUdp(uint32_t dwId) { return Event(m_pNet->PopupUdpMsg(dwId, 0)); }

    // Waits for the next event; null when none comes.
    Event NextTcp(uint32_t dwId) { return Next(&NetworkTest::PopTcp, dwId); }
    Event NextUdp(uint32_t dwId) { return Next(&NetworkTest::PopUdp, dwId); }

    const int m_nLoggerId = Create("Network");
    NotifyRecorder m_notified;
    CFWNetwork m_network{nullptr};
    IWNetwork* const m_pNet = &m_network;

private:
    Event Next(Event (NetworkTest::*pop)(uint32_t), uint32_t dwId) {
        Event event;
        WaitUntil([&] { return (event = (this->*pop)(dwId)) != nullptr; });
        return event;
    }
};

}  // namespace test
