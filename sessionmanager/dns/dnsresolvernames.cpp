// The way of a name through the resolver.
#include <algorithm>

#include "baselib/ascii.h"
#include "baselib/byteorder.h"
#include "platform/nameservice.h"
#include "sessionmanager/dns/dnsresolver.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::IPToString;
using VIDIZAVO::kNoIP;
using VIDIZAVO::WAutoLock;

namespace {

void Assign(DnsDomainItem& item, uint32_t dwIP, ServerItems& out) {
    item.dwIP = dwIP;
    DNSResolver::AddServerAddress(dwIP, item.wPort, item.wAddrType, &out);
}

// Removes the names for which resolve(name) gives an address, and returns their number.
template <typename Resolve>
size_t ResolveEach(DnsDomainItems& names, ServerItems& out, Resolve&& resolve) {
    return std::erase_if(names, [&](DnsDomainItem& item) {
        const std::optional<uint32_t> address = resolve(item.szName);
        if (address) Assign(item, *address, out);
        return address.has_value();
    });
}

std::vector<uint32_t> AddressesOf(const DnsResult& result) {
    std::vector<uint32_t> addresses;
    for (size_t i = 0; i + kDnsAddressSize <= result.data.size(); i += kDnsAddressSize) {
        addresses.push_back(VIDIZAVO::LoadIP(result.data, i));
    }
    return addresses;
}

std::string ListNames(const DnsDomainItems& names) {
    std::string text;
    for (const DnsDomainItem& item : names) {
        text.append(item.szName).append(",");
    }
    return text;
}

}  // namespace

// Lets answers reach a request for as long as it lives.
class DNSResolver::Waiter {
public:
    Waiter(DNSResolver& resolver, Request& request) : m_resolver(resolver), m_request(request) {
        WAutoLock lock(&m_resolver.m_lock);
        m_resolver.m_waiters.insert(this);
    }
    ~Waiter() {
        WAutoLock lock(&m_resolver.m_lock);
        m_resolver.m_waiters.erase(this);
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // With the resolver's lock held.
    void Deliver(std::string_view name, const std::vector<uint32_t>& addresses) {
        std::erase_if(m_request.names, [&](DnsDomainItem& item) {
            if (!VIDIZAVO::EqualsIgnoringCase(item.szName, name)) return false;
            for (const uint32_t dwIP : addresses) {
                Assign(item, dwIP, m_request.out);
            }
            return true;
        });
        if (m_request.names.empty()) Release();
    }

    void Release() { m_done.Release(); }

    void Wait(uint32_t dwTimeoutMs) const {
        std::vector<HANDLE> handles = m_request.cancel;
        handles.push_back(m_done.GetHandle());
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                               dwTimeoutMs);
    }

private:
    DNSResolver& m_resolver;
    Request& m_request;
    VIDIZAVO::WSemaphore m_done{0, 1};
};

void DNSResolver::AddServerAddress(uint32_t dwIP, uint16_t wPort, uint16_t wAddrType,
                                   ServerItems* pOut) {
    for (ServerItem& item : *pOut) {
        if (item.addr.dwIP == dwIP) item.bFromHostName = true;
    }
    const ServerAddr addr{dwIP, wPort, wAddrType};
    if (std::ranges::find(*pOut, addr, &ServerItem::addr) == pOut->end()) {
        pOut->push_back({.addr = addr, .bFromHostName = true});
    }
}

void DNSResolver::ResolvDomainIP(DnsDomainItems* pNames, ServerItems* pOut, uint32_t dwTimeoutMs,
                                 HANDLE hCancel) {
    if (!pNames || !pOut || pNames->empty()) return;
    Request request{*pNames, *pOut, {m_stopped.GetHandle(), hCancel}};
    std::erase(request.cancel, nullptr);
    if (IsCancelled(request.cancel)) return;
    if (m_bAsync) {
        ResolveAsync(request, dwTimeoutMs);
    } else {
        ResolveRestSync(request);
    }
}

void DNSResolver::ResolveAsync(Request& request, uint32_t dwTimeoutMs) {
    const uint32_t dwStart = timeGetTime();
    ResolveEach(request.names, request.out,
                [&](const char* pszName) { return ResolveLocal(pszName, request.cancel); });
    const size_t nAsked = request.names.size();
    const std::string queued = nAsked > 0 ? AskAndWait(request, dwTimeoutMs) : "";
    if (IsCancelled(request.cancel)) return;
    if (!m_bAsync) {
        ResolveRestSync(request);
        return;
    }

    const size_t nLeft = request.names.size();
    if (nLeft > 0) {
        SESSION_INFO("ERR: Resolve domain[%s] Failed.\n", ListNames(request.names).c_str());
    }
    if (nLeft == 0 || nLeft < nAsked) {
        const uint32_t dwElapsedMs = timeGetTime() - dwStart;
        SESSION_INFO("INF:ResolvDomainIP:  ReqDomains[%s] time_use[%d]ms.\n", queued.c_str(),
                     dwElapsedMs);
    } else if (ResolveRestSync(request)) {
        SESSION_INFO("Try sync DNS parse success!\n");
        FallBackToSync();
    }
}

std::optional<uint32_t> DNSResolver::ResolveLocal(const std::string& name,
                                                  const CancelEvents& cancel) {
    if (const auto host = m_hosts.find(name); host != m_hosts.end() && host->second != kNoIP) {
        SESSION_INFO("INF:GetHosts Info %s: %s\n", name.c_str(), IPToString(host->second).c_str());
        return host->second;
    }
    if (name == "localhost") return VIDIZAVO::kLoopbackIP;
    return name == m_localName ? LoadLocalHostName(cancel) : std::nullopt;
}

// At its first use: at start-up a silent name server would hold up every host for seconds.
std::optional<uint32_t> DNSResolver::LoadLocalHostName(const CancelEvents& cancel) {
    if (const uint32_t dwIP = m_dwLocalIP; dwIP != kNoIP) return dwIP;
    const auto address = platform::ResolveHostUnless(m_localName, cancel);
    if (address) m_dwLocalIP = *address;
    return address;
}

// Returns the names that were not pending already, for the log.
std::string DNSResolver::AskAndWait(Request& request, uint32_t dwTimeoutMs) {
    // A cached answer shortens the request's list at once.
    const DnsDomainItems names = request.names;
    std::string queued;
    Waiter waiter(*this, request);
    {
        WAutoLock lock(&m_lock);
        // A fall-back before the waiter was there has not released it.
        if (!m_bAsync) return queued;
        std::set<std::string> seen;
        for (const DnsDomainItem& item : names) {
            const std::string name = DnsLowerCase(item.szName);
            if (!seen.insert(name).second || !m_pending.Add(name, timeGetTime())) continue;
            Queue(name, false);
            queued.append(item.szName).append(" ");
        }
    }
    waiter.Wait(dwTimeoutMs);
    return queued;
}

// True when that resolved a name.
bool DNSResolver::ResolveRestSync(Request& request) {
    const auto resolve = [&](const char* pszName) {
        return m_system.ResolveSync(pszName, request.cancel);
    };
    return ResolveEach(request.names, request.out, resolve) > 0;
}

void DNSResolver::FallBackToSync() {
    WAutoLock lock(&m_lock);
    if (!m_bAsync.exchange(false)) return;
    for (Waiter* pWaiter : m_waiters) {
        pWaiter->Release();
    }
    SESSION_INFO("Fall back to synchronize dns parse.\n");
}

void DNSResolver::Queue(const std::string& name, bool bSecondary) {
    DnsClientQueue(m_pClient.get(), this, name, DnsType::kA, DnsCallback, bSecondary);
}

void DNSResolver::DnsCallback(const DnsResult* pResult) {
    if (pResult->status == DnsStatus::kError) {
        SESSION_INFO("Error occurred during DNS resolving.\n");
    }
    if (pResult->type != DnsType::kA || pResult->data.empty()) return;
    static_cast<DNSResolver*>(pResult->pContext)->OnDnsResult(*pResult);
    for (const uint32_t dwIP : AddressesOf(*pResult)) {
        SESSION_INFO("DNS Response %s: %s\n", pResult->pszName, IPToString(dwIP).c_str());
    }
}

void DNSResolver::OnDnsResult(const DnsResult& result) {
    if (!m_bAsync) return;
    m_pending.Remove(result.pszName);
    const std::vector<uint32_t> addresses = AddressesOf(result);
    for (Waiter* pWaiter : m_waiters) {
        pWaiter->Deliver(result.pszName, addresses);
    }
}
