#include "kestrum/classtable.h"

namespace FRAMEWORKSDK {
namespace {

ComponentCreator FindCreator(const CLSID& clsid, const ComponentTemplate* pTable, int32_t nCount) {
    for (int32_t i = 0; pTable && i < nCount; ++i) {
        const ComponentTemplate& entry = pTable[i];
        if (entry.pClassId && entry.pfnCreate && *entry.pClassId == clsid) return entry.pfnCreate;
    }
    return nullptr;
}

}  // namespace

HRESULT CreateFromClassTable(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                             IComponentFactory* pFactory, void** ppv,
                             const ComponentTemplate* pTable, int32_t nCount) {
    if (!ppv) return E_POINTER;
    const ComponentCreator pfnCreate = FindCreator(clsid, pTable, nCount);
    if (!pfnCreate) return E_FAIL;

    HRESULT hr = E_FAIL;
    auto* pObject = static_cast<CFrameUnknown*>(pfnCreate(pOuter, pFactory, &hr));
    if (!pObject) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete pObject;
        return hr;
    }

    pObject->NonDelegatingAddRef();
    if (pOuter && iid != IID_IUnknown) {
        // Such an interface counts on the outer object, so nothing would hold the inner one.
        *ppv = nullptr;
        hr = E_NOINTERFACE;
    } else {
        hr = pObject->NonDelegatingQueryInterface(iid, ppv);
    }
    pObject->NonDelegatingRelease();
    return hr;
}

}  // namespace FRAMEWORKSDK
