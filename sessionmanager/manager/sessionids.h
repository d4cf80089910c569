#pragma once

#include <bitset>
#include <cstdint>

#include "baselib/wlock.h"

// The session ids, 1 to 65535. They go out in turn, so that a late packet for a session that has
// ended is unlikely to name a new one. Thread-safe; its lock is a leaf.
class SessionIds {
public:
    static constexpr uint32_t kCount = 0xFFFF;

    // The seed chooses the first id, so that a restarted process does not repeat its last ones.
    explicit SessionIds(uint32_t dwSeed) : m_dwCursor(dwSeed % (kCount - 1) + 1) {}

    // 0 when all are taken.
    uint16_t AllocSessionId();
    // Ignores 0.
    void FreeSessionId(uint16_t wSessionID);
    // All are free afterwards, and 1 is the next.
    void Reset();

private:
    void Advance() { m_dwCursor = (m_dwCursor + 1) % kCount; }

    VIDIZAVO::WLock m_lock;
    std::bitset<kCount> m_taken;  // By id - 1. Guarded by m_lock.
    uint32_t m_dwTaken = 0;       // Guarded by m_lock.
    uint32_t m_dwCursor;          // Guarded by m_lock.
};
