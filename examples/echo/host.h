// What the server and the client share: the running library, and the way its events reach the main
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "kestrum/kestrum.h"

inline constexpr uint16_t kEchoAppID = 1;

// The sessions that have events. The library notifies on its own threads with its locks held, so
// the callback only notes the session.
class Inbox {
public:
    const NotifyInfo* Target() const { return &m_target; }

    // May be empty: it returns soon in any case, so that the caller can look at signals and clocks.
    std::set<uint16_t> Wait() {
        constexpr std::chrono::milliseconds kLongestWait(100);
        std::unique_lock lock(m_lock);
        m_filled.wait_for(lock, kLongestWait, [this] { return !m_sessions.empty(); });
        return std::exchange(m_sessions, {});
    }

private:
    static BOOL OnEvent(uintptr_t context, uint32_t /*dwEventCode*/, uint32_t dwSessionID,
                        uint32_t /*dwReserved*/, uintptr_t /*userData*/) {
        auto* pInbox = reinterpret_cast<Inbox*>(context);
        const std::lock_guard lock(pInbox->m_lock);
        pInbox->m_sessions.insert(static_cast<uint16_t>(dwSessionID));
        pInbox->m_filled.notify_one();
        return TRUE;
    }

    const NotifyInfo m_target{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnEvent),
                              reinterpret_cast<uintptr_t>(this)};
    std::mutex m_lock;
    std::condition_variable m_filled;
    std::set<uint16_t> m_sessions;  // Guarded by m_lock.
};

// The library, loaded from beside the program. It must outlive whatever is taken from it. Failures
// throw std::runtime_error.
class Host {
public:
    Host() : m_hLibrary(LoadLibraryW(platform::kKestrumLibrary)) {
        if (!m_hLibrary) throw std::runtime_error("cannot load the Kestrum library");
        const auto pfnEntry = FindExport<HostEntryFunction>(m_hLibrary, "PVDll");
        if (!pfnEntry || FAILED(pfnEntry(&m_entry))) {
            FreeLibrary(m_hLibrary);
            throw std::runtime_error("the Kestrum library does not fit this program");
        }
    }

    ~Host() {
        m_entry.ReleaseFrameWork();
        FreeLibrary(m_hLibrary);
    }

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void Start(bool bServer) {
        if (FAILED(m_entry.InitFrameWork(bServer, L"", nullptr, nullptr, 0))) {
            throw std::runtime_error("cannot start the framework");
        }
    }

    template <typename T>
    RefPtr<T> Query(const IID& iid) const {
        RefPtr<T> pInterface = QueryRef<T>(m_entry, iid);
        if (!pInterface) throw std::runtime_error("the framework lacks an interface");
        return pInterface;
    }

    // Kept here because it can be notified until the framework has been released.
    Inbox& GetInbox() { return m_inbox; }

private:
    Inbox m_inbox;
    HMODULE m_hLibrary;
    HostEntryTable m_entry;
};

// The session's oldest event, which gives itself back, or null.
inline auto TakeEvent(ISessionManager& sessions, uint16_t wSessionID) {
    const auto giveBack = [&sessions, wSessionID](SESSION_EVENT2* pEvent) {
        sessions.FreeSessionEvent(wSessionID, pEvent);
    };
    return std::unique_ptr<SESSION_EVENT2, decltype(giveBack)>(sessions.GetSessionEvent(wSessionID),
                                                               giveBack);
}
