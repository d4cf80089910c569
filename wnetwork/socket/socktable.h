#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "baselib/wlock.h"
#include "kestrum/network.h"

namespace WNET_NETWORK {

// A manager's sockets by id, with the table lock. The sockets stay the manager's. Create and
// Destroy overlap no lookup.
template <typename Sock, uint32_t kFirstId>
class SockTable {
public:
    static constexpr uint32_t IndexOf(uint32_t dwSock) { return dwSock - kFirstId; }

    [[nodiscard]] bool Create(uint32_t dwMaxSocks) {
        m_entries.reset(new (std::nothrow) std::atomic<Sock*>[dwMaxSocks]());
        m_dwMaxSocks = m_entries ? dwMaxSocks : 0;
        return m_entries != nullptr;
    }

    void Destroy() {
        m_entries.reset();
        m_dwMaxSocks = 0;
    }

    VIDIZAVO::WRWLock* GetLock() { return &m_lock; }

    // Null for a free or a bad id. Without the lock, the object may be closed and be given another
    // id at any moment.
    Sock* Find(uint32_t dwSock) const {
        return IndexOf(dwSock) < m_dwMaxSocks ? m_entries[IndexOf(dwSock)].load() : nullptr;
    }

    // These two under the write lock. Null frees the entry.
    void Set(uint32_t dwSock, Sock* pSock) { m_entries[IndexOf(dwSock)] = pSock; }

    template <typename Visit>
    void ForEach(Visit&& visit) {
        for (uint32_t i = 0; i < m_dwMaxSocks; ++i) {
            if (Sock* pSock = m_entries[i]) visit(*pSock);
        }
    }

    // They call operation(Sock&) under the lock and return its WNET_RESULT, or that of the lookup.
    template <typename Operation>
    uint32_t Shared(uint32_t dwSock, Operation&& operation) {
        VIDIZAVO::WAutoReadLock lock(&m_lock);
        return Call(dwSock, operation);
    }

    template <typename Operation>
    uint32_t Exclusive(uint32_t dwSock, Operation&& operation) {
        VIDIZAVO::WAutoWriteLock lock(&m_lock);
        return Call(dwSock, operation);
    }

private:
    template <typename Operation>
    uint32_t Call(uint32_t dwSock, Operation& operation) {
        if (Sock* pSock = Find(dwSock)) return operation(*pSock);
        return m_entries && IndexOf(dwSock) >= m_dwMaxSocks ? WNET_ERR_BAD_SOCK : WNET_ERR_FAIL;
    }

    VIDIZAVO::WRWLock m_lock;
    std::unique_ptr<std::atomic<Sock*>[]> m_entries;  // The entries are written under m_lock.
    uint32_t m_dwMaxSocks = 0;
};

}  // namespace WNET_NETWORK
