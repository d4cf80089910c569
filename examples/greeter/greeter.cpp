// A component library with one class. The framework loads it from a folder given to InitFrameWork.

#include "greeter.h"

#include <iterator>
#include <new>
#include <utility>

namespace {

class CGreeter final : public IGreeter, public FRAMEWORKSDK::CFrameUnknown {
public:
    CGreeter(IUnknown* pOuter, RefPtr<IConfigCenter> pConfig)
        : CFrameUnknown(L"Greeter", pOuter), m_pConfig(std::move(pConfig)) {}

    KESTRUM_DELEGATE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override {
        if (iid == IID_IGreeter) return FRAMEWORKSDK::GetInterface(this, ppv);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
    }

    const char* Greet() override {
        return m_pConfig->AddCounter(kGreetingsCounter, 1) == 1 ? "Hello" : "Hello again";
    }

private:
    const RefPtr<IConfigCenter> m_pConfig;
};

FRAMEWORKSDK::INonDelegatingUnknown* CreateGreeter(IUnknown* pOuter, IComponentFactory* pFactory,
                                                   HRESULT* phr) {
    // The factory answers for all the framework's interfaces.
    RefPtr<IConfigCenter> pConfig;
    *phr =
        pFactory ? pFactory->QueryInterface(IID_IConfigCenter, pConfig.ReceiveVoid()) : E_POINTER;
    return FAILED(*phr) ? nullptr : new (std::nothrow) CGreeter(pOuter, std::move(pConfig));
}

constexpr ComponentTemplate kClasses[] = {{L"Greeter", &CLSID_Greeter, nullptr, CreateGreeter}};
constexpr int32_t kClassCount = std::size(kClasses);

HRESULT GetVersion(uint32_t* pdwVersion, uint32_t* pdwSecond, uint32_t* pdwThird) {
    if (pdwVersion) *pdwVersion = KESTRUM_ENTRY_VERSION;
    if (pdwSecond) *pdwSecond = 1;
    if (pdwThird) *pdwThird = 0;
    return S_OK;
}

HRESULT GetComponentTable(const ComponentTemplate** ppTable, int32_t* pnCount) {
    if (ppTable) *ppTable = kClasses;
    if (pnCount) *pnCount = kClassCount;
    return S_OK;
}

HRESULT GetClassObject(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                       IComponentFactory* pFactory, void** ppv) {
    return FRAMEWORKSDK::CreateFromClassTable(clsid, iid, pOuter, pFactory, ppv, kClasses,
                                              kClassCount);
}

}  // namespace

MODULE_EXPORT HRESULT PVDll(ComponentEntryTable* pTable) {
    if (!pTable) return E_POINTER;
    if (pTable->dwSize != sizeof(ComponentEntryTable)) return E_FAIL;
    pTable->GetVersion = GetVersion;
    pTable->GetComponentTable = GetComponentTable;
    pTable->HasObjects = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive;
    pTable->GetClassObject = GetClassObject;
    return S_OK;
}
