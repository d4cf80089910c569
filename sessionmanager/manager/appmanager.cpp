#include "sessionmanager/manager/appmanager.h"

#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;

void CAppManager::Clear() {
    WAutoLock lock(&m_lock);
    m_applications.clear();
}

HRESULT CAppManager::RegisterApplication(uint16_t wAppID, const NotifyInfo* pNotify,
                                         uint32_t dwSecurityType) {
    if (!pNotify) return E_POINTER;
    const auto bSecurityType = static_cast<uint8_t>(dwSecurityType);
    if (!IsValidSecurityType(bSecurityType)) return E_FAIL;
    SESSION_INFO("CAppManager::RegisterApplication, wApplicationID = %u, bSecurityType = %u.\n",
                 wAppID, bSecurityType);

    WAutoLock lock(&m_lock);
    return m_applications.insert({wAppID, {*pNotify, bSecurityType}}).second ? S_OK : E_FAIL;
}

HRESULT CAppManager::UnregisterApplication(uint16_t wAppID) {
    WAutoLock lock(&m_lock);
    m_applications.erase(wAppID);
    return S_OK;
}

BOOL CAppManager::VerifySecurityType(uint16_t wAppID, ByteView offeredTypes,
                                     uint8_t* pbSecurityType, NotifyInfo* pNotify) {
    {
        WAutoLock lock(&m_lock);
        const auto found = m_applications.find(wAppID);
        if (found == m_applications.end()) return FALSE;
        *pbSecurityType = found->second.bSecurityType;
        *pNotify = found->second.notify;
    }

    const auto nOffered = static_cast<int>(offeredTypes.size());
    bool bMatched = false;
    for (int i = 0; i < nOffered && !bMatched; ++i) {
        SESSION_INFO("Match client bSecurityTypes[%d] = %d", i, offeredTypes[i]);
        bMatched = offeredTypes[i] == *pbSecurityType;
    }
    SESSION_INFO("Verify security type = %d, app id = %d, security count = %d.\n", *pbSecurityType,
                 wAppID, nOffered);
    return bMatched;
}
