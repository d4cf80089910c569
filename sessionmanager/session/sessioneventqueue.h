#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/wlock.h"
#include "sessionmanager/globalconfig.h"
#include "sessionmanager/session/growingring.h"

// Sends kMsgResumeSession to the thread of the record.
bool PostResumeSession(NotifyInfo tcpNotify, uint16_t wSessionID);

// One session's events on their way to the application. Pooled. Thread-safe, and its lock is taken
// after every other of the session manager: taking an event never waits for the session.
//
// Only data is ever refused for lack of room. The other events still need only a few places beyond
// the capacity: disconnections and reconnections that follow each other share one, and a full queue
// does not repeat a SESSION_EVENT_WRITABLE that is still in it.
class SessionEventQueue {
public:
    static constexpr uint32_t kCapacity = 1000;
    static constexpr uint32_t kPauseCount = kCapacity * 6 / 10;
    static constexpr uint32_t kResumeCount = kCapacity * 2 / 10;

    enum class PushResult { kRefused, kFirst, kBehindOthers };

    struct UserValues {
        uint32_t dwValue1 = 0;
        uint32_t dwValue2 = 0;

        bool operator==(const UserValues&) const = default;
    };

    // Pop asks the thread of the record, with kMsgResumeSession, to go on with a paused session.
    void Open(CGlobalConfig* pConfig, uint16_t wSessionID, const NotifyInfo& tcpNotify);
    // Gives back what is queued.
    void Close();

    // The oldest event with the session's present values, or null. The present ones, not those of
    // when it was queued: a session's first events are queued before the application knows of it,
    // and they are to carry what it sets on hearing of it.
    SessionEventPtr Pop();

    PushResult PushData(SessionEventPtr event);
    // An event without data. Refused only while closed or out of memory.
    PushResult Post(uint32_t nEventType);

    uint32_t GetCount() const { return m_dwCount.load(std::memory_order_acquire); }
    bool IsFull() const { return GetCount() >= kCapacity; }
    // From reaching kPauseCount until falling below kResumeCount.
    bool IsCongested() const { return m_bCongested; }

    UserValues GetUserValues() const;
    void SetUserValues(UserValues values);

private:
    struct Entry {
        SessionEventPtr data;  // the other events are made when they are taken
        uint32_t nEventType = 0;
        uint32_t dwRepeats = 0;  // further changes of the connection, each undoing the one before
    };

    // These need the lock.
    bool Merge(uint32_t nEventType);
    PushResult Append(Entry entry);
    SessionEventPtr TakeOldest();

    mutable VIDIZAVO::WLock m_lock;
    CGlobalConfig* m_pConfig = nullptr;      // Guarded by m_lock. Null while closed.
    uint16_t m_wSessionID = 0;               // Guarded by m_lock.
    NotifyInfo m_tcpNotify;                  // Guarded by m_lock.
    UserValues m_values;                     // Guarded by m_lock.
    GrowingRing<Entry> m_entries;            // Guarded by m_lock.
    uint32_t m_dwWritableCount = 0;          // Guarded by m_lock.
    bool m_bResumeDue = false;               // Guarded by m_lock.
    std::atomic<uint32_t> m_dwCount = 0;     // Written under m_lock.
    std::atomic<bool> m_bCongested = false;  // Written under m_lock.
};
