#include "sessionmanager/session/sessioneventqueue.h"

#include <utility>

#include "baselib/notify.h"
#include "sessionmanager/threadmessages.h"

using VIDIZAVO::WAutoLock;

namespace {

bool IsConnectionChange(uint32_t nEventType) {
    return nEventType == SESSION_EVENT_DISCONNECTED || nEventType == SESSION_EVENT_RECONNECTED;
}

uint32_t OppositeChange(uint32_t nEventType) {
    return nEventType == SESSION_EVENT_DISCONNECTED ? SESSION_EVENT_RECONNECTED
                                                    : SESSION_EVENT_DISCONNECTED;
}

}  // namespace

bool PostResumeSession(NotifyInfo tcpNotify, uint16_t wSessionID) {
    tcpNotify.message = kMsgResumeSession;
    return VIDIZAVO::DeliverNotify(tcpNotify, 0, wSessionID) != FALSE;
}

void SessionEventQueue::Open(CGlobalConfig* pConfig, uint16_t wSessionID,
                             const NotifyInfo& tcpNotify) {
    WAutoLock lock(&m_lock);
    m_pConfig = pConfig;
    m_wSessionID = wSessionID;
    m_tcpNotify = tcpNotify;
}

void SessionEventQueue::Close() {
    WAutoLock lock(&m_lock);
    m_pConfig = nullptr;
    m_tcpNotify = {};
    m_values = {};
    m_entries = {};
    m_dwWritableCount = 0;
    m_bResumeDue = false;
    m_dwCount = 0;
    m_bCongested = false;
}

SessionEventPtr SessionEventQueue::Pop() {
    WAutoLock lock(&m_lock);
    SessionEventPtr event = TakeOldest();
    if (m_bCongested && GetCount() < kResumeCount) {
        m_bCongested = false;
        m_bResumeDue = true;
    }
    if (m_bResumeDue) m_bResumeDue = !PostResumeSession(m_tcpNotify, m_wSessionID);
    return event;
}

SessionEventPtr SessionEventQueue::TakeOldest() {
    if (m_entries.IsEmpty()) return nullptr;
    Entry& oldest = m_entries.Front();
    SessionEventPtr event = oldest.data ? std::move(oldest.data) : m_pConfig->AllocSessionEvent();
    if (!event) return nullptr;
    event->nEventType = oldest.nEventType;
    event->wSessionID = m_wSessionID;
    event->dwUserData1 = m_values.dwValue1;
    event->dwUserData2 = m_values.dwValue2;

    if (oldest.dwRepeats > 0) {
        --oldest.dwRepeats;
        oldest.nEventType = OppositeChange(oldest.nEventType);
        return event;
    }
    if (m_entries.Pop().nEventType == SESSION_EVENT_WRITABLE) --m_dwWritableCount;
    m_dwCount.store(GetCount() - 1, std::memory_order_release);
    return event;
}

SessionEventQueue::PushResult SessionEventQueue::PushData(SessionEventPtr event) {
    WAutoLock lock(&m_lock);
    if (IsFull()) return PushResult::kRefused;
    return Append({std::move(event), SESSION_EVENT_DATA});
}

SessionEventQueue::PushResult SessionEventQueue::Post(uint32_t nEventType) {
    WAutoLock lock(&m_lock);
    return Merge(nEventType) ? PushResult::kBehindOthers : Append({nullptr, nEventType});
}

// True when the event needs no place of its own.
bool SessionEventQueue::Merge(uint32_t nEventType) {
    if (nEventType == SESSION_EVENT_WRITABLE) return IsFull() && m_dwWritableCount > 0;
    if (!IsConnectionChange(nEventType) || m_entries.IsEmpty()) return false;

    Entry& newest = m_entries.Back();
    if (!IsConnectionChange(newest.nEventType) || newest.dwRepeats == UINT32_MAX) return false;
    const bool bAlternates = (nEventType == newest.nEventType) == (newest.dwRepeats % 2 == 1);
    if (bAlternates) ++newest.dwRepeats;
    return bAlternates;
}

SessionEventQueue::PushResult SessionEventQueue::Append(Entry entry) {
    const bool bWritable = entry.nEventType == SESSION_EVENT_WRITABLE;
    if (!m_pConfig || !m_entries.Push(std::move(entry))) return PushResult::kRefused;
    if (bWritable) ++m_dwWritableCount;
    m_dwCount.store(GetCount() + 1, std::memory_order_release);
    if (GetCount() >= kPauseCount) m_bCongested = true;
    return GetCount() == 1 ? PushResult::kFirst : PushResult::kBehindOthers;
}

SessionEventQueue::UserValues SessionEventQueue::GetUserValues() const {
    WAutoLock lock(&m_lock);
    return m_values;
}

void SessionEventQueue::SetUserValues(UserValues values) {
    WAutoLock lock(&m_lock);
    m_values = values;
}
