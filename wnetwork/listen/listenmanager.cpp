// The listen manager's operations. Its thread is in listenthread.cpp.
#include "wnetwork/listen/listenmanager.h"

#include <algorithm>

#include "baselib/netutil.h"
#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {
namespace {

using VIDIZAVO::WAutoLock;

bool IsTimeoutOption(uint32_t dwOption, const uint32_t* pdwValue, const uint32_t* pdwLength) {
    return dwOption == WNET_OPT_ACCEPT_TIMEOUT && pdwValue && pdwLength &&
           *pdwLength == sizeof(*pdwValue);
}

}  // namespace

uint32_t CListenManager::Start(IListenCallback* pCallback) {
    if (!pCallback) return WNET_ERR_PARAM;
    if (IsRunning()) return WNET_OK;
    if (!m_inbox.GetEvent() || !std::ranges::all_of(m_listens, &ListenEntry::GetEvent)) {
        return WNET_ERR_FAIL;
    }
    m_tracker.emplace(*pCallback, m_inbox, m_listens);
    if (StartThread()) return WNET_OK;
    m_tracker.reset();
    return WNET_ERR_FAIL;
}

uint32_t CListenManager::Stop() {
    // The thread's wait has no place left for the stop event.
    WThread::SignalStop();
    m_inbox.Wake();
    WThread::StopThread();

    WAutoLock lock(&m_lock);
    for (ListenEntry& listen : m_listens) {
        if (listen.IsInUse()) m_tracker->CloseListen(listen);
    }
    m_tracker.reset();
    // Serials start afresh with the next tracker.
    m_inbox.TakeAll(m_reports);
    return WNET_OK;
}

uint32_t CListenManager::AddListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify) {
    if (wPort == 0 || !pNotify) return 0;
    WAutoLock lock(&m_lock);
    if (!m_tracker) return 0;
    WNET_LOG("AddListen,local ip = %s,port = %d.\n", VIDIZAVO::IPToString(dwIP).c_str(), wPort);
    for (uint32_t dwListen = 1; dwListen <= kMaxListens; ++dwListen) {
        ListenEntry& listen = *GetEntry(dwListen);
        if (listen.IsInUse()) continue;
        if (!listen.Open(dwListen, {dwIP, wPort}, *pNotify)) return 0;
        // The thread has one more event to wait on.
        m_inbox.Wake();
        return dwListen;
    }
    return 0;
}

uint32_t CListenManager::RemoveListen(uint32_t dwListen) {
    WAutoLock lock(&m_lock);
    ListenEntry* pListen = FindListen(dwListen);
    if (!pListen) return WNET_ERR_FAIL;
    m_tracker->CloseListen(*pListen);
    return WNET_OK;
}

uint32_t CListenManager::SetNotify(uint32_t dwListen, const NotifyInfo* pNotify) {
    WAutoLock lock(&m_lock);
    ListenEntry* pListen = FindListen(dwListen);
    if (!pListen || !pNotify) return WNET_ERR_FAIL;
    pListen->SetNotify(*pNotify);
    return WNET_OK;
}

WNET_EVENT* CListenManager::PopupMsg(uint32_t dwListen, uint32_t /*dwReserved*/) {
    ListenEntry* pListen = GetEntry(dwListen);
    return pListen ? pListen->Pop().release() : nullptr;
}

uint32_t CListenManager::GetSockOpt(uint32_t dwListen, uint32_t dwOption, uint32_t* pdwValue,
                                    uint32_t* pdwLength) {
    WAutoLock lock(&m_lock);
    const ListenEntry* pListen = FindListen(dwListen);
    if (!pListen || !IsTimeoutOption(dwOption, pdwValue, pdwLength)) return WNET_ERR_FAIL;
    *pdwValue = pListen->GetAcceptTimeout();
    return WNET_OK;
}

uint32_t CListenManager::SetSockOpt(uint32_t dwListen, uint32_t dwOption, const uint32_t* pdwValue,
                                    uint32_t* pdwLength) {
    WAutoLock lock(&m_lock);
    ListenEntry* pListen = FindListen(dwListen);
    if (!pListen || !IsTimeoutOption(dwOption, pdwValue, pdwLength)) return WNET_ERR_FAIL;
    pListen->SetAcceptTimeout(*pdwValue);
    m_dwSweepIntervalMs = std::min(m_dwSweepIntervalMs, *pdwValue);
    return WNET_OK;
}

ListenEntry* CListenManager::GetEntry(uint32_t dwListen) {
    return dwListen >= 1 && dwListen <= kMaxListens ? &m_listens[dwListen - 1] : nullptr;
}

ListenEntry* CListenManager::FindListen(uint32_t dwListen) {
    ListenEntry* pListen = GetEntry(dwListen);
    return pListen && pListen->IsInUse() ? pListen : nullptr;
}

}  // namespace WNET_NETWORK
