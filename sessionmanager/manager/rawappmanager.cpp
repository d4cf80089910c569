#include "sessionmanager/manager/rawappmanager.h"

#include <utility>

using VIDIZAVO::WAutoLock;

BOOL CRawAppManager::Start(IWNetwork* pNetwork, VIDIZAVO::WLock* pOrderLock) {
    if (!pNetwork || !pOrderLock) return FALSE;
    WAutoLock lock(&m_lock);
    m_pNetwork = pNetwork;
    m_pOrderLock = pOrderLock;
    return TRUE;
}

// Applications end outside the lock: their threads wait for the order lock, whose holder may be
// waiting for ours, and their callbacks may call GetRawEvent.
void CRawAppManager::Stop() {
    Table ended;
    WAutoLock lock(&m_lock);
    m_pOrderLock = nullptr;
    ended.swap(m_applications);
}

HRESULT CRawAppManager::UnregisterRawApplication(uint32_t dwRawAppID) {
    Table::node_type ended;
    WAutoLock lock(&m_lock);
    ended = m_applications.extract(dwRawAppID);
    return S_OK;
}

uint32_t CRawAppManager::RegisterRawApplication(const RawAppInfo* pInfo,
                                                const NotifyInfo* pNotify) {
    if (!pInfo || !pNotify || pInfo->dwPrefixLen > sizeof(pInfo->prefix)) return 0;
    WAutoLock lock(&m_lock);
    if (!m_pOrderLock) return 0;
    auto pApplication = std::make_unique<RawApplication>(m_dwNextID, *pInfo, *pNotify);
    if (!pApplication->Start(m_pNetwork, m_pOrderLock)) return 0;
    m_applications.emplace(m_dwNextID, std::move(pApplication));
    return m_dwNextID++;
}

WNET_EVENT* CRawAppManager::GetRawEvent(uint32_t dwRawAppID) {
    WAutoLock lock(&m_lock);
    RawApplication* pApplication = Find(dwRawAppID);
    return pApplication ? pApplication->PopEvent().release() : nullptr;
}

void CRawAppManager::FreeEvent(uint32_t /*dwRawAppID*/, WNET_EVENT* pEvent) {
    WAutoLock lock(&m_lock);
    if (pEvent && m_pNetwork) NetEventReturner{m_pNetwork}(pEvent);
}

BOOL CRawAppManager::OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event) {
    WAutoLock lock(&m_lock);
    RawApplication* pApplication = Find(event->dwUserData);
    if (!pApplication) {
        pApplication = FindMatching(*event);
        if (!pApplication) return FALSE;
        pApplication->TakeOver(m_pNetwork, dwSock);
    }
    pApplication->OnTcpRecvComplete(dwSock, event);
    return TRUE;
}

BOOL CRawAppManager::OnUdpRecvComplete(uint32_t dwSock, NetEventPtr& event) {
    WAutoLock lock(&m_lock);
    RawApplication* pApplication = FindMatching(*event);
    if (pApplication) pApplication->OnUdpRecvComplete(dwSock, event);
    return pApplication != nullptr;
}

RawApplication* CRawAppManager::Find(uint32_t dwRawAppID) {
    const auto found = m_applications.find(dwRawAppID);
    return found != m_applications.end() ? found->second.get() : nullptr;
}

RawApplication* CRawAppManager::FindMatching(const WNET_EVENT& event) {
    for (const auto& [dwID, pApplication] : m_applications) {
        if (pApplication->Matches(event)) return pApplication.get();
    }
    return nullptr;
}
