#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "baselib/welementallocator.h"
#include "baselib/wlock.h"
#include "sessionmanager/manager/sessionids.h"
#include "sessionmanager/session/session.h"
#include "sessionmanager/session/sessioneventqueue.h"

// Owns the sessions and their event queues, from the pool through the tables and the closed list
// back to the pool. Thread-safe. No operation may be called from a visit.
//
// A session's queue goes when the application closes it. The session itself leaves its table when
// it has ended, and keeps its id for a while longer, so that late packets find nobody.
class SessionTable {
public:
    static constexpr uint32_t kReleaseDelayMs = 15000;

    // A session with its queue and its id that is in no table yet. Gives them back unless it is
    // inserted; that may join threads, so it ends with no lock held.
    class NewSession {
    public:
        NewSession() = default;
        NewSession(NewSession&& other) noexcept;
        ~NewSession();

        explicit operator bool() const { return m_pSession != nullptr; }
        CWSession* operator->() const { return m_pSession; }

    private:
        friend class SessionTable;

        SessionTable* m_pTable = nullptr;
        uint16_t m_wSessionID = 0;
        CWSession* m_pSession = nullptr;
        SessionEventQueue* m_pQueue = nullptr;
    };

    SessionTable(CGlobalConfig* pConfig, SessionIds* pIds) : m_pConfig(pConfig), m_pIds(pIds) {}

    // Takes over the id, also when it fails. Empty for the id 0 and when there is no memory.
    NewSession AllocSession(uint16_t wSessionID, const SessionThreads& threads);
    // False when there is no memory.
    bool Insert(NewSession session);
    // Undoes Insert at once, for a session whose id nobody has been told.
    void Withdraw(uint16_t wSessionID);

    // Calls visit(CWSession&), during which the session stays alive. False for an unknown id.
    template <typename Visit>
    bool WithSession(uint16_t wSessionID, Visit&& visit) {
        VIDIZAVO::WAutoReadLock lock(&m_sessionLock);
        const auto found = m_sessions.find(wSessionID);
        if (found == m_sessions.end()) return false;
        visit(*found->second);
        return true;
    }

    template <typename Visit>
    void ForEachSession(Visit&& visit) {
        VIDIZAVO::WAutoReadLock lock(&m_sessionLock);
        for (const auto& [wSessionID, pSession] : m_sessions) {
            visit(*pSession);
        }
    }

    // Safe under a session's lock, and so from a notify callback and from a visit.
    SessionEventPtr PopEvent(uint16_t wSessionID);

    // The application's close. A session that lingers stays until it is retired.
    void CloseSession(uint16_t wSessionID);
    // Moves a session that the application has closed to the closed list.
    void Retire(uint16_t wSessionID);
    // Frees those that have waited there for more than kReleaseDelayMs.
    void ReleaseExpired();
    // Frees everything. Overlaps no AllocSession, Insert, Withdraw or ReleaseExpired.
    void Clear();

    void LogSessionCount();

private:
    static constexpr uint32_t kGrowCount = 100;

    struct ClosedSession {
        uint16_t wSessionID = 0;
        CWSession* pSession = nullptr;
        uint32_t dwCloseTick = 0;
    };

    // Appends to the closed list. False when there is no memory.
    bool StartDelay(uint16_t wSessionID, CWSession* pSession);
    // Without a session when none is due.
    ClosedSession TakeExpired();
    void FreeSession(uint16_t wSessionID, CWSession* pSession);
    void RemoveQueue(uint16_t wSessionID);
    void FreeSessionQueue(SessionEventQueue* pQueue);

    CGlobalConfig* const m_pConfig;
    SessionIds* const m_pIds;
    VIDIZAVO::WElementAllocator<CWSession> m_sessionPool{kGrowCount};
    VIDIZAVO::WElementAllocator<SessionEventQueue> m_queuePool{kGrowCount};

    VIDIZAVO::WRWLock m_sessionLock;
    std::unordered_map<uint16_t, CWSession*> m_sessions;  // Guarded by m_sessionLock.

    VIDIZAVO::WLock m_closedLock;
    std::deque<ClosedSession> m_closed;  // Oldest first. Guarded by m_closedLock.

    VIDIZAVO::WLock m_queueLock;
    std::unordered_map<uint16_t, SessionEventQueue*> m_queues;  // Guarded by m_queueLock.
};
