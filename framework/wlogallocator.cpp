#include "framework/wlogallocator.h"

#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "baselib/folderutil.h"
#include "baselib/logfile.h"
#include "baselib/nomemory.h"
#include "framework/frameworklog.h"
#include "framework/logconfigfile.h"
#include "framework/logcontrol.h"
#include "framework/wlogger.h"
#include "logging/logexpiry.h"
#include "platform/path.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr DWORD kSweepIntervalMs = 60 * 60 * 1000;
constexpr std::wstring_view kNetworkLoggerName = L"Network";

std::chrono::sys_days UtcToday() {
    FILETIME fileTime;
    GetSystemTimeAsFileTime(&fileTime);
    SYSTEMTIME now = {};
    FileTimeToSystemTime(&fileTime, &now);
    return std::chrono::year(now.wYear) / now.wMonth / now.wDay;
}

}  // namespace

WLogAllocator::WLogAllocator(IUnknown* pOuter, LevelSetter pfnSetNetworkLevel)
    : CFrameUnknown(L"LogAllocator", pOuter), m_pfnSetNetworkLevel(pfnSetNetworkLevel) {}

WLogAllocator::~WLogAllocator() {
    Stop();
}

HRESULT WLogAllocator::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IWLogAllocator) {
        return FRAMEWORKSDK::GetInterface(static_cast<IWLogAllocator*>(this), ppv);
    }
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

void WLogAllocator::SetLogDir(const wchar_t* pszFolder) {
    if (!pszFolder) return;
    WAutoLock lock(&m_lock);
    m_folder = pszFolder;
}

void WLogAllocator::Start(BOOL bServer, int32_t nKeepDays) {
    Stop();
    m_bServer = bServer != FALSE;
    m_nKeepDays = nKeepDays;

    auto pControl = std::make_unique<CLogControl>(*this);
    if (pControl->Start(kLogConfigFileName)) {
        FRAMEWORK_LOG("CLogControl::Start success.\n");
    } else {
        pControl.reset();
    }
    {
        WAutoLock lock(&m_lock);
        m_pControl = std::move(pControl);
    }
    StartThread();
}

void WLogAllocator::StopWatching() {
    if (m_pControl) m_pControl->StopWatching();
}

void WLogAllocator::Stop() {
    StopWatching();
    StopThread();
}

HRESULT WLogAllocator::CreateLoggerDefault(const wchar_t* pszName, int32_t nLevel,
                                           uint32_t dwOutput, IWLog** ppLog) {
    return CreateLogger(pszName, nLevel, dwOutput, !m_bServer, ppLog);
}

HRESULT WLogAllocator::CreateLogger(const wchar_t* pszName, int32_t nLevel, uint32_t dwOutput,
                                    BOOL bScramble, IWLog** ppLog) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!pszName) return E_POINTER;
        WAutoLock lock(&m_lock);
        auto found = m_loggers.find(pszName);
        if (found == m_loggers.end()) {
            // Under the lock, so that a change of the file is either seen here or finds the logger.
            nLevel = GetConfiguredLevel(pszName).value_or(nLevel);
            auto pLogger = std::make_unique<WLogger>(pszName, nLevel, dwOutput, bScramble != FALSE,
                                                     RootFolder());
            found = m_loggers.emplace(pszName, std::move(pLogger)).first;
        }
        if (!ppLog) return E_POINTER;
        *ppLog = found->second.get();
        (*ppLog)->AddRef();
        return S_OK;
    });
}

HRESULT WLogAllocator::SetLogKeepDays(int32_t nDays) {
    m_nKeepDays = nDays;
    return S_OK;
}

HRESULT WLogAllocator::SetLogLevelByName(const wchar_t* pszName, int32_t nLevel) {
    if (!pszName) return S_OK;
    WAutoLock lock(&m_lock);
    if (const auto found = m_loggers.find(pszName); found != m_loggers.end()) {
        found->second->SetLevel(nLevel);
    } else if (pszName == kNetworkLoggerName) {
        if (m_pfnSetNetworkLevel) m_pfnSetNetworkLevel(nLevel);
    } else {
        FRAMEWORK_LOG("SetLogLevelByName faild, can not find target name, name:%ls.\n", pszName);
    }
    return S_OK;
}

std::optional<int32_t> WLogAllocator::GetConfiguredLevel(const wchar_t* pszName) {
    const std::optional<std::string> name = NarrowLoggerName(pszName);
    WAutoLock lock(&m_lock);
    return m_pControl && name ? m_pControl->GetLevel(*name) : std::nullopt;
}

bool WLogAllocator::HasLogControl() {
    WAutoLock lock(&m_lock);
    return m_pControl != nullptr;
}

DWORD WLogAllocator::ThreadProc() {
    if (IsStopRequested()) return 0;
    RemoveExpiredFolders();
    RunMessageLoop(
        kSweepIntervalMs, [](const MSG&) {}, [this] { RemoveExpiredFolders(); });
    return 0;
}

void WLogAllocator::RemoveExpiredFolders() {
    const int32_t nKeepDays = m_nKeepDays;
    if (nKeepDays <= 0) return;
    const std::wstring root = RootFolder();
    const std::vector<std::wstring> names = VIDIZAVO::ListSubFolders(root);
    for (const std::wstring& name : Palvane::ExpiredFolders(names, UtcToday(), nKeepDays)) {
        VIDIZAVO::DeleteDirectory((root + name).c_str());
    }
}

std::wstring WLogAllocator::RootFolder() {
    WAutoLock lock(&m_lock);
    return m_folder.empty() ? VIDIZAVO::DefaultLogFolder() : platform::WithSeparator(m_folder);
}
