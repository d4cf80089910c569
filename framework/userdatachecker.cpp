#include "framework/userdatachecker.h"

HRESULT CUserDataCheckerAgent::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IUserDataCheckerAgent) return FRAMEWORKSDK::GetInterface(this, ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

IUserDataChecker* CUserDataCheckerAgent::SetChecker(IUserDataChecker* pChecker) {
    m_pChecker = pChecker;
    return pChecker;
}

BOOL CUserDataCheckerAgent::HasChecker() {
    return m_pChecker != nullptr;
}

template <typename Record>
HRESULT CUserDataCheckerAgent::Ask(HRESULT (IUserDataChecker::*query)(Record*), Record* pRecord,
                                   const Record& placeholder) {
    if (IUserDataChecker* pChecker = m_pChecker) return (pChecker->*query)(pRecord);
    if (pRecord) *pRecord = placeholder;
    return S_OK;
}

HRESULT CUserDataCheckerAgent::Query1(UserDataRecord1* pRecord) {
    return Ask(&IUserDataChecker::Query1, pRecord, {"N/A", "N/A"});
}

HRESULT CUserDataCheckerAgent::Query2(UserDataRecord2* pRecord) {
    return Ask(&IUserDataChecker::Query2, pRecord, {"N/A", "N/A"});
}

HRESULT CUserDataCheckerAgent::Query3(UserDataRecord3* pRecord) {
    return Ask(&IUserDataChecker::Query3, pRecord, {0, 0});
}

HRESULT CUserDataCheckerAgent::Query4(UserDataRecord4* pRecord) {
    return Ask(&IUserDataChecker::Query4, pRecord, {"N/A", "N/A", "N/A"});
}

HRESULT CUserDataCheckerAgent::Query5(UserDataRecord5* pRecord) {
    return Ask(&IUserDataChecker::Query5, pRecord, {"N/A", "N/A", "N/A"});
}
