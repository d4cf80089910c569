#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "baselib/wlock.h"

namespace WNET_NETWORK {

// Ids from 1, handed out in turn, so that a late notification for a closed socket is unlikely to
// name a new one. Thread-safe.
class RoundRobinIds {
public:
    // All ids are free afterwards. False, with none at all, when there is no memory.
    bool Reset(uint32_t dwCount) {
        VIDIZAVO::WAutoLock lock(&m_lock);
        m_used.reset(dwCount != 0 ? new (std::nothrow) bool[dwCount]() : nullptr);
        m_dwCount = m_used ? dwCount : 0;
        m_dwCursor = 0;
        return m_dwCount == dwCount;
    }

    // 0 when all are in use.
    uint32_t AllocId() {
        VIDIZAVO::WAutoLock lock(&m_lock);
        for (uint32_t i = 0; i < m_dwCount; ++i) {
            const uint32_t dwIndex = m_dwCursor;
            m_dwCursor = (dwIndex + 1) % m_dwCount;
            if (!m_used[dwIndex]) {
                m_used[dwIndex] = true;
                return dwIndex + 1;
            }
        }
        return 0;
    }

    void FreeId(uint32_t dwId) {
        VIDIZAVO::WAutoLock lock(&m_lock);
        if (dwId - 1 < m_dwCount) m_used[dwId - 1] = false;
    }

private:
    VIDIZAVO::WLock m_lock;
    std::unique_ptr<bool[]> m_used;  // Guarded by m_lock.
    uint32_t m_dwCount = 0;          // Guarded by m_lock.
    uint32_t m_dwCursor = 0;         // Guarded by m_lock.
};

}  // namespace WNET_NETWORK
