#pragma once

#include <atomic>
#include <memory>

#include "baselib/welementallocator.h"
#include "baselib/wlock.h"
#include "kestrum/configcenter.h"
#include "kestrum/refptr.h"
#include "kestrum/session.h"
#include "kestrum/timers.h"
#include "sessionmanager/manager/mapedudpsocket.h"
#include "sessionmanager/netevents.h"
#include "sessionmanager/session/msgwriter.h"

class CGlobalConfig;
class CServerSelector;

struct SessionEventReturner {
    CGlobalConfig* pConfig = nullptr;

    void operator()(SESSION_EVENT2* pEvent) const;
};

using SessionEventPtr = std::unique_ptr<SESSION_EVENT2, SessionEventReturner>;

// What every class of the session manager shares. Init and Uninit overlap no other use; in between
// everything is thread-safe.
class CGlobalConfig {
public:
    // Returns the first query's failure; what was obtained until then stays until Uninit.
    HRESULT Init(IUnknown* pFramework, BOOL bRunServer, IMapUdpSocketManager* pMapUdpSockets);
    void Uninit();

    // Null while not initialised.
    IWNetwork* Network() const { return m_pNetwork.Get(); }
    IPvTimerManager* Timers() const { return m_pTimerManager.Get(); }
    IMemoryAllocator* Allocator() const { return m_pAllocator.Get(); }
    IConfigCenter* ConfigCenter() const { return m_pConfigCenter.Get(); }
    IMapUdpSocketManager* MapUdpSockets() const { return m_pMapUdpSockets; }

    const CMsgWriter& Writer() const { return m_writer; }
    bool RunsAsServer() const { return m_bRunServer; }

    BOOL UsesMapedUdpSocket() const { return m_bUseMapedUdpSocket; }
    void SetUseMapedUdpSocket(BOOL bUse) { m_bUseMapedUdpSocket = bUse; }

    // The present selector; null while not initialised. One that has been replaced stays safe to
    // call, and no longer waits for anything.
    std::shared_ptr<CServerSelector> Selector() const;
    // Calls ask(CServerSelector&) with the present selector, if there is one. One that is replaced
    // meanwhile drops the host names that it was resolving, so its successor is asked as well.
    template <typename Ask>
    void AskSelector(Ask&& ask) const {
        std::shared_ptr<CServerSelector> pAsked;
        for (auto pNext = Selector(); pNext && pNext != pAsked; pNext = SelectorAfterReset()) {
            pAsked = pNext;
            ask(*pAsked);
        }
    }
    // Releases whoever waits in it. It stays the present one, and answers without pings.
    void StopSelector();
    void ResetNetWorkProbe();

    // Cleared. Null when there is no memory.
    SessionEventPtr AllocSessionEvent();
    // With the buffer or the network event that it holds. Null is ignored. Also after Uninit.
    void FreeSessionEvent(SESSION_EVENT2* pEvent);

    NetEventPtr AdoptNetEvent(WNET_EVENT* pEvent) const { return NetEventPtr(pEvent, {Network()}); }

private:
    static constexpr uint32_t kEventGrowCount = 100;

    // Waits for a reset that is under way.
    std::shared_ptr<CServerSelector> SelectorAfterReset() const;
    // False, with the present one kept but stopped, when there is no memory.
    bool RenewSelector();
    void SetSelector(std::shared_ptr<CServerSelector> pSelector);

    RefPtr<IWNetwork> m_pNetwork;
    RefPtr<ITimerAllocator> m_pTimerAllocator;
    RefPtr<IPvTimerManager> m_pTimerManager;
    RefPtr<IMemoryAllocator> m_pAllocator;
    RefPtr<IConfigCenter> m_pConfigCenter;
    IMapUdpSocketManager* m_pMapUdpSockets = nullptr;
    CMsgWriter m_writer;
    bool m_bRunServer = false;
    std::atomic<BOOL> m_bUseMapedUdpSocket = FALSE;

    // These two outlast Uninit: the host may hold an event until it releases the framework.
    VIDIZAVO::WElementAllocator<SESSION_EVENT2> m_eventPool{kEventGrowCount};
    std::atomic<IWNetwork*> m_pNetEventOwner = nullptr;

    mutable VIDIZAVO::WLock m_renewLock;           // Held while a selector is stopped or started.
    mutable VIDIZAVO::WLock m_selectorLock;        // A leaf.
    std::shared_ptr<CServerSelector> m_pSelector;  // Guarded by m_selectorLock.
};
