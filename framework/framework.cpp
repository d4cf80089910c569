// The library's exports, and the functions behind the host's entry table.
#include <atomic>

#include "baselib/dllmodule.h"
#include "baselib/nomemory.h"
#include "framework/frameworkclasses.h"
#include "framework/frameworklog.h"
#include "framework/frameworkobject.h"
#include "framework/hoststdlib.h"
#include "kestrum/entrytable.h"
#include "platform/path.h"

namespace {

constexpr wchar_t kComponentVersion[] = L"03.08.05.03";

// A plain pointer: no static destructor may join the threads of a framework that was not released.
std::atomic<CFrameWorkObject*> g_pFrameWork = nullptr;
// What the one start-up gave. A further InitFrameWork starts nothing and gives this again, so that
// a host that asks once more after a failure is not told that the framework runs: only after
// ReleaseFrameWork can it start one afresh.
std::atomic<HRESULT> g_hrStartUp = S_OK;

HRESULT GetVersion(uint32_t* pdwVersion, uint32_t* pdwSecond, uint32_t* pdwThird) {
    if (pdwVersion) *pdwVersion = KESTRUM_ENTRY_VERSION;
    if (pdwSecond) *pdwSecond = 1;
    if (pdwThird) *pdwThird = 0;
    return S_OK;
}

HRESULT GetComponentTable(const ComponentTemplate** ppTable, int32_t* pnCount) {
    if (ppTable) *ppTable = FrameworkClasses().data();
    if (pnCount) *pnCount = static_cast<int32_t>(FrameworkClasses().size());
    return S_OK;
}

HRESULT GetClassObject(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                       IComponentFactory* pFactory, void** ppv) {
    FRAMEWORK_LOG(L"Create framework Component,Version = %s.\n", kComponentVersion);
    return CreateFrameworkClassObject(clsid, iid, pOuter, pFactory, ppv);
}

HRESULT InitFrameWork(BOOL bRunServer, const wchar_t* pszComponentDirs, const wchar_t* pszLogDir,
                      const char* pszFilter, int32_t nKeepDays) {
    if (g_pFrameWork) return g_hrStartUp;
    g_hrStartUp = VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&] {
        auto* pFrameWork = new CFrameWorkObject;
        g_pFrameWork = pFrameWork;
        return pFrameWork->InitFrameWork(bRunServer, pszComponentDirs, pszLogDir, pszFilter,
                                         nKeepDays);
    });
    return g_hrStartUp;
}

HRESULT ReleaseFrameWork() {
    delete g_pFrameWork.load();
    g_pFrameWork = nullptr;
    return S_OK;
}

HRESULT QueryFramework(const IID& iid, void** ppv) {
    CFrameWorkObject* pFrameWork = g_pFrameWork;
    return pFrameWork ? pFrameWork->NonDelegatingQueryInterface(iid, ppv) : E_UNEXPECTED;
}

}  // namespace

// The lists in kestrum.def and kestrum.map name the same three functions.
extern "C" {

PLATFORM_API BOOL WINAPI DllMain(HINSTANCE hModule, DWORD dwReason, void* /*pReserved*/) {
    if (dwReason == DLL_PROCESS_ATTACH) g_hDllModule = hModule;
    return TRUE;
}

PLATFORM_API HRESULT PVDll(HostEntryTable* pTable) {
    if (!pTable) return E_POINTER;
    if (pTable->dwSize != sizeof(HostEntryTable)) return E_FAIL;
    // Only the Windows loader calls DllMain.
    if (!g_hDllModule) g_hDllModule = platform::ModuleAt(&g_hDllModule);

    pTable->GetVersion = GetVersion;
    pTable->GetComponentTable = GetComponentTable;
    pTable->HasObjects = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive;
    pTable->GetClassObject = GetClassObject;
    pTable->InitFrameWork = InitFrameWork;
    pTable->ReleaseFrameWork = ReleaseFrameWork;
    pTable->QueryFramework = QueryFramework;
    return S_OK;
}

PLATFORM_API IHostStdLibFuncs* FwGetHostStdLibImpl() {
    static constinit FwHostStdLibImpl s_functions;
    return &s_functions;
}

}  // extern "C"
