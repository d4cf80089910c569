#include "sessionmanager/manager/sessiontable.h"

#include <utility>

#include "baselib/nomemory.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;
using VIDIZAVO::WAutoReadLock;
using VIDIZAVO::WAutoWriteLock;

SessionTable::NewSession::NewSession(NewSession&& other) noexcept
    : m_pTable(std::exchange(other.m_pTable, nullptr)),
      m_wSessionID(other.m_wSessionID),
      m_pSession(std::exchange(other.m_pSession, nullptr)),
      m_pQueue(std::exchange(other.m_pQueue, nullptr)) {}

SessionTable::NewSession::~NewSession() {
    if (!m_pTable) return;
    m_pTable->FreeSession(m_wSessionID, m_pSession);
    m_pTable->FreeSessionQueue(m_pQueue);
}

SessionTable::NewSession SessionTable::AllocSession(uint16_t wSessionID,
                                                    const SessionThreads& threads) {
    if (wSessionID == 0) return {};
    NewSession session;
    session.m_pTable = this;
    session.m_wSessionID = wSessionID;

    session.m_pQueue = m_queuePool.Alloc();
    if (!session.m_pQueue) return {};
    session.m_pQueue->Open(m_pConfig, wSessionID, threads.tcp);

    session.m_pSession = m_sessionPool.Alloc();
    if (!session || !session->Init(wSessionID, m_pConfig, session.m_pQueue, threads)) return {};
    return session;
}

bool SessionTable::Insert(NewSession session) {
    const uint16_t wSessionID = session.m_wSessionID;
    const bool bInserted = VIDIZAVO::TryToAllocate([&] {
        {
            WAutoLock lock(&m_queueLock);
            m_queues.emplace(wSessionID, session.m_pQueue);
        }
        WAutoWriteLock lock(&m_sessionLock);
        m_sessions.emplace(wSessionID, session.m_pSession);
    });
    if (!bInserted) {
        WAutoLock lock(&m_queueLock);
        m_queues.erase(wSessionID);
        return false;
    }
    session.m_pTable = nullptr;
    LogSessionCount();
    return true;
}

void SessionTable::Withdraw(uint16_t wSessionID) {
    CWSession* pSession = nullptr;
    {
        WAutoWriteLock lock(&m_sessionLock);
        const auto entry = m_sessions.extract(wSessionID);
        if (!entry) return;
        pSession = entry.mapped();
    }
    pSession->PreClose();
    RemoveQueue(wSessionID);
    FreeSession(wSessionID, pSession);
}

SessionEventPtr SessionTable::PopEvent(uint16_t wSessionID) {
    {
        WAutoLock lock(&m_queueLock);
        if (const auto found = m_queues.find(wSessionID); found != m_queues.end()) {
            return found->second->Pop();
        }
    }
    SESSION_ERROR("Failed get session event,session queue is not existed,sessionid = %d.\n",
                  wSessionID);
    return nullptr;
}

void SessionTable::CloseSession(uint16_t wSessionID) {
    bool bEnded = false;
    // The queue goes only once its session has let go of it. One whose session is not in the table
    // yet belongs to a session that is being made.
    WithSession(wSessionID, [&](CWSession& session) {
        bEnded = session.PreClose() != FALSE;
        RemoveQueue(wSessionID);
    });
    if (bEnded) Retire(wSessionID);
    LogSessionCount();
}

void SessionTable::Retire(uint16_t wSessionID) {
    WAutoWriteLock lock(&m_sessionLock);
    const auto found = m_sessions.find(wSessionID);
    // Without memory it stays where it is until Clear.
    if (found != m_sessions.end() && StartDelay(wSessionID, found->second)) m_sessions.erase(found);
}

bool SessionTable::StartDelay(uint16_t wSessionID, CWSession* pSession) {
    WAutoLock lock(&m_closedLock);
    const uint32_t dwNow = GetTickCount();
    return VIDIZAVO::TryToAllocate([&] { m_closed.push_back({wSessionID, pSession, dwNow}); });
}

void SessionTable::ReleaseExpired() {
    for (ClosedSession closed = TakeExpired(); closed.pSession; closed = TakeExpired()) {
        // Waiting for its thread would hold up the timers of every other session.
        if (closed.pSession->HasThreadAtWork() && StartDelay(closed.wSessionID, closed.pSession)) {
            continue;
        }
        FreeSession(closed.wSessionID, closed.pSession);
    }
}

SessionTable::ClosedSession SessionTable::TakeExpired() {
    WAutoLock lock(&m_closedLock);
    // Read under the lock, or a later close would look 49 days old.
    const uint32_t dwNow = GetTickCount();
    if (m_closed.empty() || dwNow - m_closed.front().dwCloseTick <= kReleaseDelayMs) return {};
    const ClosedSession closed = m_closed.front();
    m_closed.pop_front();
    return closed;
}

void SessionTable::Clear() {
    decltype(m_sessions) sessions;
    {
        WAutoWriteLock lock(&m_sessionLock);
        sessions.swap(m_sessions);
    }
    for (const auto& [wSessionID, pSession] : sessions) {
        FreeSession(wSessionID, pSession);
    }

    // With the table empty, nothing adds to the list.
    for (const ClosedSession& closed : m_closed) {
        FreeSession(closed.wSessionID, closed.pSession);
    }
    m_closed.clear();
    // Not under the queues' lock: a session's end takes its own, which comes first.
    m_sessionPool.FreeAll();

    WAutoLock lock(&m_queueLock);
    for (const auto& [wSessionID, pQueue] : m_queues) {
        FreeSessionQueue(pQueue);
    }
    m_queues.clear();
    m_queuePool.FreeAll();
}

void SessionTable::LogSessionCount() {
    const int nCount = [this] {
        WAutoReadLock lock(&m_sessionLock);
        return static_cast<int>(m_sessions.size());
    }();
    SESSION_ERROR("Current Session Count = %d", nCount);
}

void SessionTable::FreeSession(uint16_t wSessionID, CWSession* pSession) {
    if (pSession) pSession->Close();
    m_sessionPool.Free(pSession);
    m_pIds->FreeSessionId(wSessionID);
}

void SessionTable::RemoveQueue(uint16_t wSessionID) {
    WAutoLock lock(&m_queueLock);
    if (const auto entry = m_queues.extract(wSessionID)) FreeSessionQueue(entry.mapped());
}

void SessionTable::FreeSessionQueue(SessionEventQueue* pQueue) {
    if (pQueue) pQueue->Close();
    m_queuePool.Free(pQueue);
}
