#include "kestrum/componentlog.h"

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "kestrum/logcenter.h"
#include "kestrum/refptr.h"

namespace FRAMEWORKSDK {
namespace {

// The references are plain pointers: one that is left over must not be released when the library is
// unloaded, by which time the framework may be gone.
std::recursive_mutex g_lock;
ILogCenter* g_pLogCenter = nullptr;  // Guarded by g_lock.
// The ids opened through g_pLogCenter and not yet closed, once for each open. Guarded by g_lock.
std::multiset<int> g_openLoggers;

// Changed under g_lock and read without it.
std::atomic<Palvane::ILogMgr*> g_pDefaultLogMgr = nullptr;
std::atomic<int> g_nDefaultLoggerId = 0;
std::atomic<IWLog*> g_pDefaultWLog = nullptr;

void DropLogCenterIfUnused() {
    if (!g_openLoggers.empty()) return;
    std::exchange(g_pLogCenter, nullptr)->Release();
}

// Calls one operation of one of the framework's interfaces.
template <typename Interface, typename... Args>
HRESULT Call(IUnknown* pFramework, const IID& iid, HRESULT (Interface::*operation)(Args...),
             Args... args) {
    if (!pFramework) return E_FAIL;
    RefPtr<Interface> pInterface;
    const HRESULT hr = pFramework->QueryInterface(iid, pInterface.ReceiveVoid());
    return FAILED(hr) ? hr : (pInterface.Get()->*operation)(args...);
}

template <typename Create>
HRESULT FillDefaultWLog(Create create) {
    const std::lock_guard lock(g_lock);
    if (g_pDefaultWLog) return S_OK;
    IWLog* pLog = nullptr;
    const HRESULT hr = create(&pLog);
    if (SUCCEEDED(hr)) g_pDefaultWLog = pLog;
    return hr;
}

}  // namespace

HRESULT OpenComponentLog(IUnknown* pFramework, const char* pszName, uint32_t dwWriterMask,
                         Palvane::ILogMgr** ppLogMgr, int* pnLoggerId) {
    if (!pFramework || !pszName || !ppLogMgr || !pnLoggerId) return E_FAIL;

    const std::lock_guard lock(g_lock);
    if (!g_pLogCenter) {
        RefPtr<ILogCenter> pLogCenter;
        const HRESULT hr = pFramework->QueryInterface(IID_ILogCenter, pLogCenter.ReceiveVoid());
        if (FAILED(hr)) return hr;
        g_pLogCenter = pLogCenter.Detach();
    }

    *ppLogMgr = g_pLogCenter->GetLogManager();
    *pnLoggerId =
        g_pLogCenter->RegisterLogger(pszName, dwWriterMask, Palvane::LOG_LEVEL_INFO, nullptr);
    if (*pnLoggerId == 0) {
        *ppLogMgr = nullptr;
        DropLogCenterIfUnused();
        return E_INVALIDARG;
    }
    // Out of memory the logger is given back, so that no exception reaches the caller and no
    // logger stays open that a close would not know. The log centre hands out one id for a name, so
    // an id that is open already is left to its other opener.
    try {
        g_openLoggers.insert(*pnLoggerId);
    } catch (const std::bad_alloc&) {
        const int nLoggerId = std::exchange(*pnLoggerId, 0);
        if (!g_openLoggers.contains(nLoggerId)) g_pLogCenter->UnregisterLogger(nLoggerId);
        *ppLogMgr = nullptr;
        DropLogCenterIfUnused();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CloseComponentLog(int nLoggerId) {
    const std::lock_guard lock(g_lock);
    if (!g_pLogCenter) return S_OK;
    // An id that is not open here, or no longer, is left alone: counting it down would let go of
    // the log centre while other loggers still write through it.
    if (const auto open = g_openLoggers.find(nLoggerId); open != g_openLoggers.end()) {
        g_openLoggers.erase(open);
        g_pLogCenter->UnregisterLogger(nLoggerId);
    }
    DropLogCenterIfUnused();
    return S_OK;
}

HRESULT OpenDefaultLog(IUnknown* pFramework, const char* pszName, uint32_t dwWriterMask) {
    const std::lock_guard lock(g_lock);
    if (g_nDefaultLoggerId != 0) return E_FAIL;
    Palvane::ILogMgr* pLogMgr = nullptr;
    int nLoggerId = 0;
    const HRESULT hr = OpenComponentLog(pFramework, pszName, dwWriterMask, &pLogMgr, &nLoggerId);
    g_pDefaultLogMgr = pLogMgr;
    g_nDefaultLoggerId = nLoggerId;
    return hr;
}

HRESULT CloseDefaultLog() {
    const std::lock_guard lock(g_lock);
    g_pDefaultLogMgr = nullptr;
    return CloseComponentLog(g_nDefaultLoggerId.exchange(0));
}

Palvane::ILogMgr* GetDefaultLogMgr() {
    return g_pDefaultLogMgr;
}

int GetDefaultLoggerId() {
    return g_nDefaultLoggerId;
}

HRESULT AddComponentLogWriter(IUnknown* pFramework, const char* pszName,
                              Palvane::ILogWriter* pWriter) {
    if (!pszName) return E_FAIL;
    return Call(pFramework, IID_ILogCenter, &ILogCenter::AddLogWriter, pszName, pWriter);
}

HRESULT RemoveComponentLogWriter(IUnknown* pFramework, const char* pszName,
                                 Palvane::ILogWriter* pWriter) {
    if (!pszName) return E_FAIL;
    return Call(pFramework, IID_ILogCenter, &ILogCenter::RemoveLogWriter, pszName, pWriter);
}

HRESULT CreateComponentWLog(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                            uint32_t dwOutput, BOOL bScramble, IWLog** ppLog) {
    return Call(pFramework, IID_IWLogAllocator, &IWLogAllocator::CreateLogger, pszName, nLevel,
                dwOutput, bScramble, ppLog);
}

HRESULT CreateComponentWLogDefault(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                                   uint32_t dwOutput, IWLog** ppLog) {
    return Call(pFramework, IID_IWLogAllocator, &IWLogAllocator::CreateLoggerDefault, pszName,
                nLevel, dwOutput, ppLog);
}

HRESULT OpenDefaultWLog(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                        uint32_t dwOutput, BOOL bScramble) {
    return FillDefaultWLog([&](IWLog** ppLog) {
        return CreateComponentWLog(pFramework, pszName, nLevel, dwOutput, bScramble, ppLog);
    });
}

HRESULT OpenDefaultWLogDefault(IUnknown* pFramework, const wchar_t* pszName, int32_t nLevel,
                               uint32_t dwOutput) {
    return FillDefaultWLog([&](IWLog** ppLog) {
        return CreateComponentWLogDefault(pFramework, pszName, nLevel, dwOutput, ppLog);
    });
}

void ReleaseDefaultWLog() {
    const std::lock_guard lock(g_lock);
    if (IWLog* pLog = g_pDefaultWLog.exchange(nullptr)) pLog->Release();
}

IWLog* GetDefaultWLog() {
    return g_pDefaultWLog;
}

}  // namespace FRAMEWORKSDK
