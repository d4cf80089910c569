#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "baselib/whandle.h"
#include "baselib/wlock.h"
#include "kestrum/configcenter.h"
#include "sessionmanager/connect/pingtable.h"
#include "sessionmanager/connect/serveritem.h"
#include "sessionmanager/dns/dnsresolver.h"
#include "sessionmanager/manager/inboxthread.h"
#include "sessionmanager/session/msgwriter.h"

class CGlobalConfig;

// Orders a server's addresses by pinging them: over UDP, and with ICMP when none answers there.
// Ping replies from shared sockets come in through Forward.
//
// Init, Start and Uninit are the owner's, one at a time; there is no second start. Everything else
// is safe from any thread at any time, also during and after Uninit. The selector's lock is taken
// before the shared sockets'.
class CServerSelector final : public InboxThread {
public:
    CServerSelector() { EnableDnsCache(FALSE); }
    ~CServerSelector() override;

    // What it is given outlives Uninit. Without a context it uses no shared sockets.
    BOOL Init(IWNetwork* pNetwork, const CMsgWriter* pWriter, IConfigCenter* pConfigCenter,
              CGlobalConfig* pConfig);
    BOOL Start();
    // Releases whoever waits in ParseAddrLink or SelectServers.
    void Uninit();

    // The link's addresses of the types in the mask. FALSE when there is none. It blocks while
    // host names are resolved, and leaves them out once the event hCancel is set or Uninit has
    // begun.
    BOOL ParseAddrLink(const char* pszAddrLink, ServerItems* pOut, uint32_t dwAddrTypeMask,
                       HANDLE hCancel = nullptr);

    // The candidates, best first; never none of them. With several addresses it blocks for its turn
    // and for the pings, and without bWaitAll it leaves out those that were still silent when the
    // best was known. When the thread does not run or ends, or the event hCancel is set, it gives
    // all of them, unpinged.
    void SelectServers(const ServerItems& candidates, std::vector<SelectedServer>* pOut,
                       bool bWaitAll, HANDLE hCancel = nullptr);

    // ParseAddrLink, with its result, and then SelectServers.
    BOOL GetServerList(const char* pszAddrLink, std::vector<SelectedServer>* pOut,
                       uint32_t dwAddrTypeMask, bool bWaitAll);

    void UpdateAbleConnected(const ServerAddr& server, bool bAbleConnected);
    // 0 for none.
    void SetPreferAddr(uint32_t dwIP);
    void EnableDnsCache(BOOL bEnable) { m_resolver.SetDnsCache(bEnable); }

private:
    using SharedSockets = std::map<MapedUdpSocketKey, MapedUdpSocketPtr>;

    struct Selection {
        ServerItems candidates;
        bool bWaitAll = false;
        bool bWaiting = false;
        uint32_t dwLastSendTime = 0;
        SharedSockets sockets;  // through which its servers were pinged
    };

    // On the caller's thread. Those that return bool give false when the selection is abandoned.
    bool IsProxied();
    std::optional<Selection> Measure(const ServerItems& candidates, bool bWaitAll, HANDLE hCancel);
    // Pings over UDP, and by ICMP when no server answers that way.
    bool Decide(const ServerItems& candidates, bool bWaitAll, HANDLE hCancel);
    bool StartUdpPing(const ServerItems& candidates, bool bWaitAll);
    bool StartIcmpPingIfUnanswered();
    bool Await(HANDLE hObject, HANDLE hCancel) const;

    // On the selector's thread.
    void Run() override;
    void HandleMessages(DWORD dwWaitMs);
    void OnMessage(const MSG& msg);
    void DrainPingSocket();
    uint32_t PingSocket();
    void ProcessPingReply(const WNET_EVENT& event);
    void OnIcmpPingResult(uint32_t dwIP);
    // Returns the time until the next round.
    DWORD CheckPings();

    // With m_lock held.
    void BindPingSocket();
    void BeginWaiting();
    void ResendYoungPings(uint32_t dwNow);
    void SendPing(const PingRecord& record);
    void SendUdpPing(uint32_t dwIP, uint16_t wPort);
    void SendIcmpPing(uint32_t dwIP);
    void CancelEndedIcmpPings();
    NotifyInfo NotifyFor(UINT nMessage) const;

    std::atomic<uint32_t> m_dwPreferredIP = 0;
    DNSResolver m_resolver;

    VIDIZAVO::WSemaphore m_turn{1, 1};  // One selection at a time; a wait for it can be abandoned.
    VIDIZAVO::WEvent m_decided{VIDIZAVO::WEvent::kManualReset};

    VIDIZAVO::WLock m_lock;
    // Guarded by m_lock. They do not change while the thread runs, which reads them freely.
    IWNetwork* m_pNetwork = nullptr;
    const CMsgWriter* m_pWriter = nullptr;
    CGlobalConfig* m_pConfig = nullptr;

    bool m_bServing = false;            // Guarded by m_lock.
    uint32_t m_dwPingSock = 0;          // Guarded by m_lock.
    PingTable m_table;                  // Guarded by m_lock.
    Selection m_selection;              // Guarded by m_lock.
    std::set<uint32_t> m_icmpRequests;  // Guarded by m_lock. What the network is to report.
};
