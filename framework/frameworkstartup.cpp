// The framework object's start-up and shutdown, each step in its order.
#include "framework/frameworkobject.h"

#include <string>

#include "framework/frameworklog.h"
#include "framework/startupsettings.h"
#include "kestrum/componentlog.h"
#include "wnetwork/wnetapi.h"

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

}  // namespace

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
