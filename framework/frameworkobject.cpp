#include "framework/frameworkobject.h"

#include <algorithm>
#include <new>
#include <utility>

#include "baselib/folderutil.h"
#include "baselib/moduleutil.h"
#include "framework/directoryscope.h"
#include "framework/frameworklog.h"
#include "framework/startupsettings.h"
#include "kestrum/componentlog.h"
#include "platform/path.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr char kModuleVersion[] = "3.19.7.0_B00276_windows";

// Between the entries of the host's component filter.
constexpr char kFilterSeparator[] = ";";

constexpr uint32_t kBufferAlignment = 128;
constexpr uint32_t kLargestBuffer = 0x21C0000;
constexpr uint32_t kBufferGrowth = 2;

// Of each kind, TCP and UDP.
constexpr uint32_t kMaxServerSocks = 10000;
constexpr uint32_t kMaxClientSocks = 1000;

template <typename Interface>
IUnknown* As(Interface& component) {
    return &component;
}

// Fills the entry table of a library that is loaded, and logs what is wrong with it.
bool CheckComponentDll(ComponentDll& dll) {
    const wchar_t* pszPath = dll.path.c_str();
    const auto pfnEntry = reinterpret_cast<ComponentEntryFunction>(dll.library.GetProc("PVDll"));
    if (!pfnEntry) {
        FRAMEWORK_LOG(L"TryLoadComponentDll,GetFunction failed,DllPath:%s.\n", pszPath);
        return false;
    }
    if (!dll.ReadEntryTable(pfnEntry)) {
        FRAMEWORK_LOG(L"TryLoadComponentDll,Call function failed,DllPath:%s.\n", pszPath);
        return false;
    }
    if (const uint32_t dwVersion = dll.ReadVersion(); dwVersion != KESTRUM_ENTRY_VERSION) {
        FRAMEWORK_LOG(L"TryLoadComponentDll,Version mismatch,DllPath:%s,Version:%u.\n", pszPath,
                      dwVersion);
        return false;
    }
    return true;
}

}  // namespace

CFrameWorkObject::~CFrameWorkObject() {
    ReleaseFrameWork();
}

HRESULT CFrameWorkObject::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    const std::pair<const IID&, IUnknown*> interfaces[] = {
        {IID_IComponentFactory, AsFactory()},
        {IID_ITimerAllocator, As<ITimerAllocator>(m_timerManager)},
        {IID_IMemoryAllocator, As<IMemoryAllocator>(m_memoryAllocator)},
        {IID_IWNetwork, As<IWNetwork>(m_network)},
        {IID_ILogCenter, As<ILogCenter>(m_logCenter)},
        {IID_IWLogAllocator, As<IWLogAllocator>(m_logAllocator)},
        {IID_IIPConfig, As<IIPConfig>(m_addrConfig)},
        {IID_IAddrConfig, As<IAddrConfig>(m_addrConfig)},
        {IID_IConfigCenter, As<IConfigCenter>(m_configCenter)},
        {IID_ISessionManager, As<ISessionManager>(m_sessionManager)},
        {IID_ISessionManager2, As<ISessionManager2>(m_sessionManager)},
        {IID_IMonitorAgent, As<IMonitorAgent>(m_monitorAgent)},
        {IID_IPvTimerManager, As<IPvTimerManager>(m_timerManager)},
        {IID_IUserDataCheckerAgent, As<IUserDataCheckerAgent>(m_userDataChecker)},
    };
    for (const auto& [knownId, pInterface] : interfaces) {
        if (iid == knownId) return FRAMEWORKSDK::GetInterface(pInterface, ppv);
    }
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

ULONG CFrameWorkObject::NonDelegatingRelease() {
    return std::max<ULONG>(DropReference(), 1);
}

HRESULT CFrameWorkObject::InitFrameWork(BOOL bRunServer, const wchar_t* pszComponentDirs,
                                        const wchar_t* pszLogDir, const char* pszFilter,
                                        int32_t nKeepDays) {
    if (m_bStarted) return S_OK;
    if (!pszComponentDirs) return E_INVALIDARG;

    StartLogging(bRunServer, pszLogDir, nKeepDays);
    LoadComponentFolders(pszComponentDirs, pszFilter);
    if (!StartMemory()) return E_OUTOFMEMORY;
    if (!StartNetwork(bRunServer)) return E_UNEXPECTED;
    if (!ScanAddresses()) return E_UNEXPECTED;
    m_timerManager.Start();
    if (const HRESULT hr = m_sessionManager.Start(AsFactory(), bRunServer); FAILED(hr)) return hr;
    m_monitorAgent.Init(AsFactory());

    m_bStarted = true;
    FRAMEWORK_LOG("InitFrameWork::Framework init success,Module Version:%s.\n", kModuleVersion);
    return S_OK;
}

// Nothing here can fail the start-up: the library then runs without those lines.
void CFrameWorkObject::StartLogging(BOOL bRunServer, const wchar_t* pszLogDir, int32_t nKeepDays) {
    const bool bServer = bRunServer != FALSE;
    const LogSettings settings(bServer, pszLogDir, nKeepDays);
    m_logCenter.Init(settings.configPath.c_str(), settings.ansiFolder.c_str(), bServer,
                     settings.nKeepDays);

    Palvane::ILogMgr* pLogMgr = nullptr;
    int nLoggerId = 0;
    FRAMEWORKSDK::OpenComponentLog(AsFactory(), settings.loggerName.c_str(),
                                   Palvane::LOG_WRITER_FILE, &pLogMgr, &nLoggerId);
    g_FrameworkLoggerId = nLoggerId;
    g_FrameworkLogMgr = pLogMgr;

    // The folder first: the allocator's thread begins with a sweep.
    m_logAllocator.SetLogDir(settings.folder.c_str());
    m_logAllocator.Start(bServer, settings.nKeepDays);
    FRAMEWORK_LOG("InitFrameWork::Finish init log allocator. \n");
}

void CFrameWorkObject::LoadComponentFolders(const wchar_t* pszComponentDirs,
                                            const char* pszFilter) {
    m_filter.Clear();
    if (pszFilter) SetComponentFilter(pszFilter, kFilterSeparator);
    for (const std::wstring& folder : SplitComponentFolders(pszComponentDirs)) {
        LoadComponents(folder.c_str());
    }
    FRAMEWORK_LOG("InitFrameWork::Finish load components.\n");
}

bool CFrameWorkObject::StartMemory() {
    if (!m_memoryAllocator.Init(kBufferAlignment, kLargestBuffer, kBufferGrowth)) return false;
    FRAMEWORK_LOG("InitFrameWork::Finish init memory allocator.\n");
    return true;
}

bool CFrameWorkObject::StartNetwork(BOOL bRunServer) {
    m_network.SetLoggerId(m_logCenter.RegisterLogger("Network", Palvane::LOG_WRITER_FILE,
                                                     Palvane::LOG_LEVEL_INFO, nullptr));
    WNET_SetLogLevel(Palvane::LOG_LEVEL_INFO);
    WNET_SetLogger(m_logCenter.GetLogManager(), m_network.GetLoggerId());

    const uint32_t dwMaxSocks = bRunServer ? kMaxServerSocks : kMaxClientSocks;
    if (!m_network.Init(TRUE, TRUE, dwMaxSocks, dwMaxSocks)) return false;
    FRAMEWORK_LOG("InitFrameWork::Finish init network,runserver:%d.\n", bRunServer);
    return true;
}

bool CFrameWorkObject::ScanAddresses() {
    if (!m_addrConfig.Init()) return false;
    FRAMEWORK_LOG("InitFrameWork::Finish init IPList.\n");
    return true;
}

HRESULT CFrameWorkObject::ReleaseFrameWork() {
    m_filter.Clear();
    m_bStarted = false;

    m_monitorAgent.Stop();
    m_sessionManager.Stop();
    StopNetwork();
    m_timerManager.Stop();
    m_memoryAllocator.Clear();
    FRAMEWORK_LOG("ReleaseFrameWork::cleared memory.\n");
    StopLogWatchers();
    FreeAllComponents();
    FRAMEWORK_LOG("ReleaseFrameWork::freed all components.\n");
    StopLogging();
    return S_OK;
}

void CFrameWorkObject::StopNetwork() {
    WNET_SetLogger(nullptr, 0);
    m_logCenter.UnregisterLogger(m_network.GetLoggerId());
    m_network.Stop();
    FRAMEWORK_LOG("ReleaseFrameWork::Released network.\n");
}

// Their threads write to the framework's logger and call level callbacks, which may lie in a
// component library.
void CFrameWorkObject::StopLogWatchers() {
    m_logCenter.StopWatching();
    m_logAllocator.StopWatching();
}

void CFrameWorkObject::StopLogging() {
    FRAMEWORKSDK::CloseDefaultLog();
    FRAMEWORKSDK::ReleaseDefaultWLog();
    g_FrameworkLogMgr = nullptr;
    FRAMEWORKSDK::CloseComponentLog(g_FrameworkLoggerId.exchange(0));
    m_logCenter.Uninit();
    m_logAllocator.Stop();
}

void CFrameWorkObject::SetComponentFilter(const char* pszFilter, const char* pszSeparator) {
    m_filter.Add(pszFilter, pszSeparator);
}

void CFrameWorkObject::LoadComponents(const wchar_t* pszFolder) {
    FRAMEWORK_LOG(L"LoadComponents,ComponentPath:%s.\n", pszFolder);
    // Absolute, or a relative folder would be looked for inside itself.
    const std::wstring folder = platform::WithSeparator(
        pszFolder ? platform::AbsolutePath(pszFolder) : VIDIZAVO::GetModuleFolder(nullptr));
    if (folder.empty()) return;

    // The libraries may need others that lie beside them.
    const DirectoryScope scope(folder);
    const std::wstring pattern = std::wstring(L"*") + platform::kLibrarySuffix;
    for (const VIDIZAVO::FolderEntry& entry : VIDIZAVO::ListFolder(folder, pattern)) {
        const std::wstring path = folder + entry.name;
        for (size_t nTries = m_filter.CountMatches(entry.name); nTries > 0; --nTries) {
            FRAMEWORK_LOG(L"Start To TryLoadComponentDll,DllPath:%s.\n", path.c_str());
            TryLoadComponentDll(path.c_str());
            FRAMEWORK_LOG(L"End To TryLoadComponentDll,DllPath:%s.\n", path.c_str());
        }
    }
}

void CFrameWorkObject::TryLoadComponentDll(const wchar_t* pszPath) {
    if (!pszPath) return;
    FRAMEWORK_LOG(L"TryLoadComponentDll,ComponentDll:%s.\n", pszPath);
    std::unique_ptr<ComponentDll> pDll(new (std::nothrow) ComponentDll);
    if (!pDll) return;
    pDll->path = pszPath;
    if (!LoadComponentDll(pDll.get()) || !RegisterComponents(pDll.get())) return;
    FRAMEWORK_LOG(L"TryLoadComponentDll Successed,DllPath:%s.\n", pszPath);
    AppendComponentDll(std::move(pDll));
}

void CFrameWorkObject::AddComponentEntry(ComponentEntryFunction pfnEntry) {
    std::unique_ptr<ComponentDll> pDll(new (std::nothrow) ComponentDll);
    if (!pDll) {
        FRAMEWORK_LOG("Alloc ComponentDllObject failed.\n");
        return;
    }
    if (!pDll->ReadEntryTable(pfnEntry)) {
        FRAMEWORK_LOG("TryLoadComponentDll,Call function failed.\n");
        return;
    }
    if (const uint32_t dwVersion = pDll->ReadVersion(); dwVersion != KESTRUM_ENTRY_VERSION) {
        FRAMEWORK_LOG("TryLoadComponentDll,Version mismatch,Version:%u.\n", dwVersion);
        return;
    }
    if (RegisterComponents(pDll.get())) AppendComponentDll(std::move(pDll));
}

BOOL CFrameWorkObject::LoadComponentDll(ComponentDll* pDll) {
    if (!pDll->NeedsLoading()) return TRUE;
    if (!pDll->library.Load(pDll->path.c_str())) {
        // Before the log statement, whose own calls may change it.
        const DWORD dwError = GetLastError();
        FRAMEWORK_LOG(L"Load Library failed, DllPath:%s,Error:%d.\n", pDll->path.c_str(), dwError);
        return FALSE;
    }
    if (CheckComponentDll(*pDll)) return TRUE;
    pDll->library.Free();
    return FALSE;
}

BOOL CFrameWorkObject::RegisterComponents(ComponentDll* pDll) {
    const ComponentTemplate* pTable = nullptr;
    int32_t nCount = 0;
    if (!pDll || FAILED(pDll->entryTable.GetComponentTable(&pTable, &nCount))) return FALSE;
    for (int32_t i = 0; pTable && i < nCount; ++i) {
        const ComponentTemplate& entry = pTable[i];
        if (!entry.pClassId) continue;
        pDll->records.push_back({*entry.pClassId, entry.pCategory ? *entry.pCategory : GUID{}});
    }
    return TRUE;
}

void CFrameWorkObject::AppendComponentDll(std::unique_ptr<ComponentDll> pDll) {
    WAutoLock lock(&m_dllLock);
    m_dlls.push_back(std::move(pDll));
}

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
