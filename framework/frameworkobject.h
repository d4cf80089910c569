#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "baselib/wlock.h"
#include "framework/addrconfig.h"
#include "framework/componentdll.h"
#include "framework/componentfilter.h"
#include "framework/configcenter.h"
#include "framework/logcenter.h"
#include "framework/memoryallocator.h"
#include "framework/monitoragent.h"
#include "framework/timermanager.h"
#include "framework/userdatachecker.h"
#include "framework/wlogallocator.h"
#include "kestrum/componentfactory.h"
#include "kestrum/frameunknown.h"
#include "sessionmanager/manager/sessionmanager.h"
#include "wnetwork/fwnetwork.h"
#include "wnetwork/wnetapi.h"

// The one framework object of a process: the outer object of every built-in component, and the
// factory for the classes of component libraries. Only its owner ends it, never its count.
//
// Start-up and shutdown must not overlap any other call. Between them it is thread-safe.
class CFrameWorkObject final : public FRAMEWORKSDK::CFrameUnknown, public IComponentFactory {
public:
    CFrameWorkObject() : CFrameUnknown(L"FrameWorkObject", nullptr) {}
    ~CFrameWorkObject() override;

    // The arguments are those of HostEntryTable::InitFrameWork. After a failure, the steps that
    // were done stay in place until the object ends.
    HRESULT InitFrameWork(BOOL bRunServer, const wchar_t* pszComponentDirs,
                          const wchar_t* pszLogDir, const char* pszFilter, int32_t nKeepDays);

    // Registers the classes of an entry function that is not in a library file.
    void AddComponentEntry(ComponentEntryFunction pfnEntry);

    KESTRUM_DELEGATE_IUNKNOWN
    // Hands out a component's interface whether or not start-up has reached the component.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(const IID& iid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    HRESULT CreateComponent(const CLSID& clsid, const IID& iid, IUnknown* pOuter,
                            void** ppv) override;
    HRESULT EnumComponents(const GUID& category, EnumComponentsCallback pfnCallback,
                           uintptr_t context) override;

private:
    // What the components are given to find each other with.
    IComponentFactory* AsFactory() { return this; }

    void StartLogging(BOOL bRunServer, const wchar_t* pszLogDir, int32_t nKeepDays);
    void LoadComponentFolders(const wchar_t* pszComponentDirs, const char* pszFilter);
    bool StartMemory();
    bool StartNetwork(BOOL bRunServer);
    bool ScanAddresses();

    // Safe however far start-up came.
    HRESULT ReleaseFrameWork();
    void StopNetwork();
    void StopLogWatchers();
    void StopLogging();

    void SetComponentFilter(const char* pszFilter, const char* pszSeparator);
    // Null stands for the executable's folder.
    void LoadComponents(const wchar_t* pszFolder);
    void TryLoadComponentDll(const wchar_t* pszPath);
    static BOOL LoadComponentDll(ComponentDll* pDll);
    static BOOL RegisterComponents(ComponentDll* pDll);
    void AppendComponentDll(std::unique_ptr<ComponentDll> pDll);
    HRESULT FindComponentDll(const CLSID& clsid, ComponentDll** ppDll);
    void FreeAllComponents();

    std::list<std::unique_ptr<ComponentDll>> m_dlls;  // In load order. Guarded by m_dllLock.
    ComponentFilter m_filter;
    VIDIZAVO::WLock m_dllLock;

    // A component may use those above it until it is destroyed.
    CAddrConfig m_addrConfig{GetOuter()};
    CMemoryAllocator m_memoryAllocator{GetOuter()};
    LogCenter m_logCenter{GetOuter()};
    WLogAllocator m_logAllocator{GetOuter(), WNET_SetWLogLevel};
    CFWNetwork m_network{GetOuter()};
    CConfigCenter m_configCenter{GetOuter()};
    CWSessionManager m_sessionManager{GetOuter()};
    MonitorAgent m_monitorAgent{GetOuter()};
    TimerManager m_timerManager{GetOuter()};
    CUserDataCheckerAgent m_userDataChecker{GetOuter()};

    bool m_bStarted = false;
};
