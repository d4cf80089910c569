// The framework object as the factory for the classes of component libraries.
#include "framework/frameworkobject.h"

#include <algorithm>
#include <memory>
#include <string>

#include "framework/directoryscope.h"
#include "platform/path.h"

using VIDIZAVO::WAutoLock;

HRESULT CFrameWorkObject::FindComponentDll(const CLSID& clsid, ComponentDll** ppDll) {
    if (!ppDll) return E_POINTER;
    WAutoLock lock(&m_dllLock);
    const auto found =
        std::ranges::find_if(m_dlls, [&](const auto& pDll) { return pDll->HasClass(clsid); });
    *ppDll = found != m_dlls.end() ? found->get() : nullptr;
    return *ppDll ? S_OK : E_FAIL;
}

HRESULT CFrameWorkObject::CreateComponent(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                                          void** ppv) {
    WAutoLock lock(&m_dllLock);
    ComponentDll* pDll = nullptr;
    if (const HRESULT hr = FindComponentDll(clsid, &pDll); FAILED(hr)) return hr;
    if (pDll->NeedsLoading()) {
        const DirectoryScope scope(std::wstring(platform::FolderOf(pDll->path)));
        if (!LoadComponentDll(pDll)) return E_FAIL;
    }
    return pDll->entryTable.GetClassObject(clsid, iid, pOuter, AsFactory(), ppv);
}

HRESULT CFrameWorkObject::EnumComponents(const GUID& category, EnumComponentsCallback pfnCallback,
                                         uintptr_t context) {
    if (!pfnCallback) return E_POINTER;
    WAutoLock lock(&m_dllLock);
    for (const auto& pDll : m_dlls) {
        for (const ComponentRecord& record : pDll->records) {
            if (record.category == category) pfnCallback(category, &record.classId, context);
        }
    }
    return S_OK;
}

void CFrameWorkObject::FreeAllComponents() {
    WAutoLock lock(&m_dllLock);
    while (!m_dlls.empty()) {
        // Out of the list first: a library may call the factory as it is unloaded.
        const std::unique_ptr<ComponentDll> pDll = std::move(m_dlls.front());
        m_dlls.pop_front();
    }
}
