#include "sessionmanager/manager/sessionids.h"

using VIDIZAVO::WAutoLock;

uint16_t SessionIds::AllocSessionId() {
    WAutoLock lock(&m_lock);
    if (m_dwTaken == kCount) return 0;
    while (m_taken[m_dwCursor]) {
        Advance();
    }
    m_taken[m_dwCursor] = true;
    ++m_dwTaken;
    const auto wSessionID = static_cast<uint16_t>(m_dwCursor + 1);
    Advance();
    return wSessionID;
}

void SessionIds::FreeSessionId(uint16_t wSessionID) {
    WAutoLock lock(&m_lock);
    if (wSessionID == 0 || !m_taken[wSessionID - 1]) return;
    m_taken[wSessionID - 1] = false;
    --m_dwTaken;
}

void SessionIds::Reset() {
    WAutoLock lock(&m_lock);
    m_taken.reset();
    m_dwTaken = 0;
    m_dwCursor = 0;
}
