#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "wnetwork/listen/acceptinbox.h"
#include "wnetwork/listen/accepttracker.h"
#include "wnetwork/listen/listenentry.h"
#include "wnetwork/managers.h"

namespace WNET_NETWORK {

// Keeps the listening sockets. One thread accepts their connections, announces each once it has
// sent data, and closes those that stay silent.
//
// Notifications are made under its lock, so none goes to a listen's old target once SetNotify or
// RemoveListen has returned. PopupMsg does not take that lock: any callback may call it.
class CListenManager : public VIDIZAVO::WThread, public IListenManager {
public:
    // One wait covers them all and the inbox.
    static constexpr uint32_t kMaxListens = MAXIMUM_WAIT_OBJECTS - 1;

    CListenManager() : WThread("ListenManager") {}
    ~CListenManager() override { CListenManager::Stop(); }

    uint32_t SetNotify(uint32_t dwListen, const NotifyInfo* pNotify) override;
    WNET_EVENT* PopupMsg(uint32_t dwListen, uint32_t dwReserved) override;
    uint32_t GetSockOpt(uint32_t dwListen, uint32_t dwOption, uint32_t* pdwValue,
                        uint32_t* pdwLength) override;
    uint32_t SetSockOpt(uint32_t dwListen, uint32_t dwOption, const uint32_t* pdwValue,
                        uint32_t* pdwLength) override;
    uint32_t RemoveListen(uint32_t dwListen) override;
    uint32_t AddListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify) override;
    uint32_t Stop() override;
    // The callback stays usable until Stop.
    uint32_t Start(IListenCallback* pCallback) override;

private:
    // When each periodic pass last ran.
    struct PassTimes {
        uint32_t dwSweep;
        uint32_t dwRetry;
        uint32_t dwFailedListens;
    };

    // Null for an id out of range.
    ListenEntry* GetEntry(uint32_t dwListen);
    // Null for a free entry too. Needs m_lock.
    ListenEntry* FindListen(uint32_t dwListen);

    // The listen thread.
    DWORD ThreadProc() override;
    void WaitAndAccept();
    uint32_t GetWaitTime(uint32_t dwNow) const;
    void HandleReports();
    void RunPasses();
    void PollListens(uint32_t dwNow);
    ListenEntry::OnConnection MakeAdopter();

    AcceptInbox m_inbox;
    std::vector<AcceptReport> m_reports;  // The listen thread's.
    PassTimes m_lastPass{};               // The listen thread's.

    VIDIZAVO::WLock m_lock;
    std::array<ListenEntry, kMaxListens> m_listens;  // Guarded by m_lock.
    std::optional<AcceptTracker> m_tracker;          // Guarded by m_lock. Exists while started.
    // The smallest accept time-out that any listen ever had. Guarded by m_lock.
    uint32_t m_dwSweepIntervalMs = ListenEntry::kDefaultAcceptTimeoutMs;
};

}  // namespace WNET_NETWORK
