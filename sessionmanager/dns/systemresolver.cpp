#include "sessionmanager/dns/systemresolver.h"

#include <algorithm>

#include "baselib/netutil.h"
#include "platform/nameservice.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::kNoIP;
using VIDIZAVO::WAutoLock;

bool IsCancelled(const CancelEvents& cancel) {
    return std::ranges::any_of(
        cancel, [](HANDLE hEvent) { return WaitForSingleObject(hEvent, 0) == WAIT_OBJECT_0; });
}

std::optional<uint32_t> SystemResolver::ResolveSync(const std::string& name,
                                                    const CancelEvents& cancel) {
    if (const auto entry = m_bUseCache ? Find(name) : std::nullopt) {
        if (GetTickCount() - entry->dwTime < kCacheLifeMs) return entry->dwIP;
        const auto address = LookUp(name, cancel);
        if (address || IsCancelled(cancel)) return address;
        Forget(name);
        SESSION_ERROR("Resolve Domain Failed: %u.\n", kNoIP);
    }
    return LookUp(name, cancel);
}

std::optional<uint32_t> SystemResolver::LookUp(const std::string& name,
                                               const CancelEvents& cancel) {
    if (IsCancelled(cancel)) return std::nullopt;
    const uint32_t dwIP = platform::ResolveHostUnless(name, cancel).value_or(kNoIP);
    if (dwIP == kNoIP) return std::nullopt;
    Remember(name, dwIP);
    SESSION_ERROR("Resolve Domain: %s,IP: %u.\n", name.c_str(), dwIP);
    return dwIP;
}

std::optional<SystemResolver::Entry> SystemResolver::Find(const std::string& name) {
    WAutoLock lock(&m_lock);
    const auto found = m_cache.find(name);
    return found != m_cache.end() ? std::optional(found->second) : std::nullopt;
}

void SystemResolver::Remember(const std::string& name, uint32_t dwIP) {
    WAutoLock lock(&m_lock);
    const uint32_t dwNow = GetTickCount();
    m_cache[name] = {dwIP, dwNow};
    if (m_cache.size() <= kMaxCachedNames) return;
    const auto age = [dwNow](const auto& entry) { return dwNow - entry.second.dwTime; };
    m_cache.erase(std::ranges::max_element(m_cache, {}, age));
}

void SystemResolver::Forget(const std::string& name) {
    WAutoLock lock(&m_lock);
    m_cache.erase(name);
}
