#pragma once

#include <atomic>

#include "kestrum/frameunknown.h"
#include "kestrum/userdatachecker.h"

// Passes the queries to the host's checker, and answers them with placeholders while there is none.
// Safe from any thread. The checker is not owned: a query that has found it may still be using it
// when SetChecker returns.
class CUserDataCheckerAgent final : public FRAMEWORKSDK::CFrameUnknown,
                                    public IUserDataCheckerAgent {
public:
    explicit CUserDataCheckerAgent(IUnknown* pOuter) : CFrameUnknown(L"UserDataChecker", pOuter) {}

    KESTRUM_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;

    IUserDataChecker* SetChecker(IUserDataChecker* pChecker) override;
    BOOL HasChecker() override;
    HRESULT Query1(UserDataRecord1* pRecord) override;
    HRESULT Query2(UserDataRecord2* pRecord) override;
    HRESULT Query3(UserDataRecord3* pRecord) override;
    HRESULT Query4(UserDataRecord4* pRecord) override;
    HRESULT Query5(UserDataRecord5* pRecord) override;

private:
    template <typename Record>
    HRESULT Ask(HRESULT (IUserDataChecker::*query)(Record*), Record* pRecord,
                const Record& placeholder);

    std::atomic<IUserDataChecker*> m_pChecker = nullptr;
};
