#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "baselib/wlock.h"

// Manual-reset events. Once one of them is set, a caller no longer waits for a name.
using CancelEvents = std::vector<HANDLE>;

bool IsCancelled(const CancelEvents& cancel);

// The system's blocking resolver, with a cache of one entry for a name. Thread-safe; a lookup holds
// no lock, so a slow name delays nobody else.
class SystemResolver {
public:
    static constexpr uint32_t kCacheLifeMs = 300000;
    static constexpr size_t kMaxCachedNames = 1024;

    // Whether the cache is read. It is filled either way.
    void SetDnsCache(bool bUse) { m_bUseCache = bUse; }

    std::optional<uint32_t> ResolveSync(const std::string& name, const CancelEvents& cancel);

private:
    struct Entry {
        uint32_t dwIP = 0;
        uint32_t dwTime = 0;
    };

    std::optional<uint32_t> LookUp(const std::string& name, const CancelEvents& cancel);
    std::optional<Entry> Find(const std::string& name);
    void Remember(const std::string& name, uint32_t dwIP);
    void Forget(const std::string& name);

    std::atomic<bool> m_bUseCache = true;
    VIDIZAVO::WLock m_lock;                // A leaf.
    std::map<std::string, Entry> m_cache;  // Guarded by m_lock.
};
