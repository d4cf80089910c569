// A running framework, seen as an application of its session manager. A program that includes this
// links kestrum_test_framework. No call waits for more than kPatienceMs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/netutil.h"
#include "platform/socketio.h"
#include "tests/support/framework.h"
#include "tests/support/wait.h"

namespace test {

inline constexpr uint16_t kAppID = 1;
inline constexpr uint16_t kSessionPort = 7100;
inline constexpr platform::Endpoint kSessionServer{VIDIZAVO::kLoopbackIP, kSessionPort};

// One entry of an address link, on loopback.
inline std::string LinkTo(std::string_view protocol, uint16_t wPort = kSessionPort) {
    return std::string(protocol) + ":127.0.0.1:" + std::to_string(wPort);
}

struct Notification {
    uint32_t dwCode = 0;
    uint32_t dwId = 0;

    bool operator==(const Notification&) const = default;
};

// A notify target that keeps what it is told. Safe from any thread; it must outlive its sessions.
class NotifyRecorder {
public:
    const NotifyInfo* Target() const { return &m_target; }

    std::vector<Notification> All() const {
        const std::lock_guard lock(m_lock);
        return m_notifications;
    }

    // The ids of the notifications with that code, oldest first.
    std::vector<uint32_t> IdsOf(uint32_t dwCode) const {
        std::vector<uint32_t> ids;
        for (const Notification& notification : All()) {
            if (notification.dwCode == dwCode) ids.push_back(notification.dwId);
        }
        return ids;
    }

    size_t Count(uint32_t dwCode) const { return IdsOf(dwCode).size(); }

    // Until that many notifications, earlier ones included, have the code.
    [[nodiscard]] bool WaitFor(uint32_t dwCode, size_t nCount = 1) const {
        return WaitUntil([&] { return Count(dwCode) >= nCount; });
    }

private:
    static BOOL Record(uintptr_t context, uint32_t dwCode, uint32_t dwId, uint32_t, uintptr_t) {
        auto* pThis = reinterpret_cast<NotifyRecorder*>(context);
        const std::lock_guard lock(pThis->m_lock);
        pThis->m_notifications.push_back({dwCode, dwId});
        return TRUE;
    }

    const NotifyInfo m_target{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&Record),
                              reinterpret_cast<uintptr_t>(this)};
    mutable std::mutex m_lock;
    std::vector<Notification> m_notifications;  // Guarded by m_lock.
};

struct SessionEventDeleter {
    ISessionManager2* pManager = nullptr;

    void operator()(SESSION_EVENT2* pEvent) const {
        pManager->FreeSessionEvent(pEvent->wSessionID, pEvent);
    }
};

// Must end before its host.
using SessionEvent = std::unique_ptr<SESSION_EVENT2, SessionEventDeleter>;

inline std::string DataOf(const SESSION_EVENT2& event) {
    return {event.pData, event.pData + event.dwDataLen};
}

// There can be one at a time; its sessions may connect to its own listens. host->X() calls the
// session manager. The constructor throws when start-up fails.
class SessionHost {
public:
    enum class Role { kServer, kClient };

    explicit SessionHost(Role role = Role::kServer)
        : m_framework({.bServer = role == Role::kServer}),
          m_pManager(m_framework.Query<ISessionManager2>(IID_ISessionManager2)) {
        if (!m_pManager) throw std::runtime_error("The framework has no session manager");
        m_pLog = &m_framework.CaptureLog("VORer");
    }

    ISessionManager2* operator->() const { return m_pManager.Get(); }
    Framework& GetFramework() { return m_framework; }
    const LogCapture& Log() const { return *m_pLog; }
    // The target of Serve, Create and Connect.
    const NotifyRecorder& Notified() const { return m_notified; }

    // Registers the application and listens on every interface, over TCP and UDP.
    [[nodiscard]] bool Serve(uint32_t dwSecurityType = SESSION_SECURITY_NONE,
                             uint16_t wPort = kSessionPort, uint16_t wAppID = kAppID) {
        return m_pManager->RegisterApplication(wAppID, m_notified.Target(), dwSecurityType) ==
                   S_OK &&
               m_pManager->ListenTcp(0, wPort, TRUE) && m_pManager->ListenUdp(0, wPort, TRUE);
    }

    // Does not wait for the outcome.
    uint16_t Create(const std::string& link, uint32_t dwSessionType = SESSION_TYPE_RELIABLE,
                    uint16_t wAppID = kAppID) {
        return m_pManager->CreateSession(link.c_str(), dwSessionType, wAppID, m_notified.Target());
    }

    // A connected session whose SESSION_EVENT_CREATED has been taken, or 0.
    uint16_t Connect(const std::string& link, uint32_t dwSessionType = SESSION_TYPE_RELIABLE,
                     uint16_t wAppID = kAppID) {
        const uint16_t wID = Create(link, dwSessionType, wAppID);
        return wID && NextEventType(wID) == SESSION_EVENT_CREATED ? wID : 0;
    }

    // The next accepted session, whose SESSION_EVENT_ACCEPTED has been taken, or 0. Over UDP there
    // is none before the peer's first data or heartbeat.
    uint16_t NextAccepted() {
        if (!m_notified.WaitFor(SESSION_EVENT_ACCEPTED, m_nAccepted + 1)) return 0;
        const auto wID =
            static_cast<uint16_t>(m_notified.IdsOf(SESSION_EVENT_ACCEPTED)[m_nAccepted++]);
        return NextEventType(wID) == SESSION_EVENT_ACCEPTED ? wID : 0;
    }

    // Null when none waits.
    SessionEvent TakeEvent(uint16_t wID) {
        return {m_pManager->GetSessionEvent(wID), {m_pManager.Get()}};
    }

    // Null when none comes.
    SessionEvent NextEvent(uint16_t wID) {
        SessionEvent pEvent;
        WaitUntil([&] { return (pEvent = TakeEvent(wID)) != nullptr; });
        return pEvent;
    }

    // 0 when none comes.
    uint32_t NextEventType(uint16_t wID) {
        const SessionEvent pEvent = NextEvent(wID);
        return pEvent ? pEvent->nEventType : 0;
    }

    // Nothing when no event comes, or one that is not data.
    std::optional<std::string> NextData(uint16_t wID) {
        const SessionEvent pEvent = NextEvent(wID);
        if (!pEvent || pEvent->nEventType != SESSION_EVENT_DATA) return std::nullopt;
        return DataOf(*pEvent);
    }

    HRESULT Send(uint16_t wID, std::string_view data) {
        return m_pManager->SendSessionBuffer(wID, data.data(), static_cast<uint32_t>(data.size()));
    }

    HRESULT SetOption(uint16_t wID, uint32_t dwOption, uint32_t dwValue) {
        return m_pManager->SetSessionOption(wID, dwOption, &dwValue, sizeof(dwValue));
    }

    // Nothing for a session that is unknown or that the application has closed.
    std::optional<SessionInfo> Info(uint16_t wID) {
        SessionInfo info{};
        if (FAILED(m_pManager->GetSessionInfo(wID, &info))) return std::nullopt;
        return info;
    }

private:
    // Before the framework, which may notify until it has stopped.
    NotifyRecorder m_notified;
    Framework m_framework;
    const RefPtr<ISessionManager2> m_pManager;
    const LogCapture* m_pLog = nullptr;
    size_t m_nAccepted = 0;
};

}  // namespace test
