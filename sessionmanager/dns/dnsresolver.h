#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "baselib/whandle.h"
#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "kestrum/configcenter.h"
#include "kestrum/network.h"
#include "sessionmanager/connect/addrlink.h"
#include "sessionmanager/connect/serveritem.h"
#include "sessionmanager/dns/dnsclient.h"
#include "sessionmanager/dns/pendingnames.h"
#include "sessionmanager/dns/systemresolver.h"

using DnsDomainItems = std::vector<DnsDomainItem>;

// Turns host names into server addresses. It uses the system's resolver until a name server has
// answered a ping; from then on the hosts file and its own DNS client, for as long as they serve.
//
// Init, Start and StopThread are the owner's, in that order. The rest is safe from any thread at
// any time, but the owner keeps the object alive for those who are in a call.
class DNSResolver final : public VIDIZAVO::WThread {
public:
    ~DNSResolver() override;

    // Either may be null. The network outlives StopThread.
    void Init(IWNetwork* pNetwork, IConfigCenter* pConfigCenter);
    BOOL Start();
    // For good: ends every wait in ResolvDomainIP and withdraws the pings.
    void StopThread() override;

    void SetDnsCache(BOOL bEnable) { m_system.SetDnsCache(bEnable != FALSE); }

    // Appends the addresses of the names, and removes the names that it has resolved. The time-out
    // is for the DNS client; the system's resolver takes what it takes. Returns at once when the
    // resolver is stopped or the manual-reset event hCancel is set.
    void ResolvDomainIP(DnsDomainItems* pNames, ServerItems* pOut, uint32_t dwTimeoutMs,
                        HANDLE hCancel = nullptr);

    // Marks every item with that IP address as coming from a host name.
    static void AddServerAddress(uint32_t dwIP, uint16_t wPort, uint16_t wAddrType,
                                 ServerItems* pOut);

private:
    // One call of ResolvDomainIP. While it is among m_waiters, m_lock guards its lists.
    struct Request {
        DnsDomainItems& names;
        ServerItems& out;
        CancelEvents cancel;
    };

    class Waiter;

    // On the caller's thread, without m_lock.
    void ResolveAsync(Request& request, uint32_t dwTimeoutMs);
    std::optional<uint32_t> ResolveLocal(const std::string& name, const CancelEvents& cancel);
    std::optional<uint32_t> LoadLocalHostName(const CancelEvents& cancel);
    std::string AskAndWait(Request& request, uint32_t dwTimeoutMs);
    bool ResolveRestSync(Request& request);

    // On the resolver's thread.
    DWORD ThreadProc() override;
    void RunRound();
    void RetryPendingQueries();
    void CheckNameServerChange();
    void CheckNameServerPing();

    // By the resolver's thread, or by the owner while that does not run. Without m_lock, since the
    // ping's callback takes it and cancelling waits for that.
    void PingNameServers(const DnsNameServers& servers);
    void CancelPings();
    NotifyInfo PingNotify();

    static BOOL OnPingNotify(uintptr_t message, uint32_t dwEventCode, uint32_t dwIP,
                             uint32_t dwReserved, uintptr_t resolver);
    void ProcessPingMsg(uint32_t dwIP);
    void FallBackToSync();

    // With m_lock held.
    void Queue(const std::string& name, bool bSecondary);
    static void DnsCallback(const DnsResult* pResult);
    void OnDnsResult(const DnsResult& result);

    SystemResolver m_system;
    VIDIZAVO::WEvent m_stopped{VIDIZAVO::WEvent::kManualReset};
    VIDIZAVO::WEvent m_readable{VIDIZAVO::WEvent::kManualReset};

    // Constant after Init.
    IWNetwork* m_pNetwork = nullptr;
    HostsMap m_hosts;
    std::string m_localName;

    std::atomic<uint32_t> m_dwLocalIP = VIDIZAVO::kNoIP;

    // The thread's, and the owner's while that does not run.
    DnsNameServers m_systemServers;  // in the system's order, which the client's need not be
    std::set<uint32_t> m_pingRequests;
    uint32_t m_dwLastServerCheck = 0;

    VIDIZAVO::WLock m_lock;
    std::atomic<bool> m_bAsync = false;  // Changed under m_lock.
    DnsClientPtr m_pClient;              // Constant after Init; m_lock guards every call on it.
    std::set<Waiter*> m_waiters;         // Guarded by m_lock.
    PendingNames m_pending;              // Guarded by m_lock. In lower case.
    std::set<uint32_t> m_silentServers;  // Guarded by m_lock. Pinged, and no answer so far.
    uint32_t m_dwPingTime = 0;           // Guarded by m_lock.
};
