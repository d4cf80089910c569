#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "baselib/wlock.h"
#include "kestrum/session.h"
#include "sessionmanager/manager/rawapplication.h"
#include "sessionmanager/netevents.h"

// Hands traffic that belongs to no session to the first raw application whose prefix it has.
// Thread-safe. Its lock comes before an application's.
class CRawAppManager {
public:
    // The order lock is that of the thread which calls OnTcpRecvComplete.
    BOOL Start(IWNetwork* pNetwork, VIDIZAVO::WLock* pOrderLock);
    // This and UnregisterRawApplication join threads, so their caller holds no lock.
    void Stop();

    // An id that is never used again, or 0; also while stopped.
    uint32_t RegisterRawApplication(const RawAppInfo* pInfo, const NotifyInfo* pNotify);
    HRESULT UnregisterRawApplication(uint32_t dwRawAppID);

    WNET_EVENT* GetRawEvent(uint32_t dwRawAppID);
    void FreeEvent(uint32_t dwRawAppID, WNET_EVENT* pEvent);

    // FALSE when no application wants the event.
    BOOL OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event);
    BOOL OnUdpRecvComplete(uint32_t dwSock, NetEventPtr& event);

private:
    using Table = std::map<uint32_t, std::unique_ptr<RawApplication>>;

    RawApplication* Find(uint32_t dwRawAppID);
    RawApplication* FindMatching(const WNET_EVENT& event);

    VIDIZAVO::WLock m_lock;
    IWNetwork* m_pNetwork = nullptr;          // Guarded by m_lock. Kept by Stop, for FreeEvent.
    VIDIZAVO::WLock* m_pOrderLock = nullptr;  // Guarded by m_lock. Null while stopped.
    Table m_applications;                     // Guarded by m_lock.
    uint32_t m_dwNextID = kFirstRawAppID;     // Guarded by m_lock.
};
