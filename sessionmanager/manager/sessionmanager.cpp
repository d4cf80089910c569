#include "sessionmanager/manager/sessionmanager.h"

#include "baselib/nomemory.h"
#include "kestrum/componentlog.h"
#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionlog.h"
#include "sessionmanager/threadmessages.h"

using VIDIZAVO::WAutoWriteLock;

namespace {

constexpr uint32_t kRoundMs = 1000;
constexpr uint32_t kAcceptSweepMs = 15000;
constexpr uint32_t kListenRetryMs = 10000;
constexpr uint32_t kMapedSocketSweepMs = 6000;

// Says when a periodic job is due.
class Period {
public:
    explicit Period(uint32_t dwLengthMs) : m_dwLengthMs(dwLengthMs) {}

    // The next period begins when this gives true.
    bool HasPassed() {
        const uint32_t dwNow = GetTickCount();
        if (dwNow - m_dwStartTick < m_dwLengthMs) return false;
        m_dwStartTick = dwNow;
        return true;
    }

private:
    const uint32_t m_dwLengthMs;
    uint32_t m_dwStartTick = GetTickCount();
};

void OpenSessionLog(IUnknown* pFramework) {
    if (g_SessionLoggerId != 0) return;
    Palvane::ILogMgr* pLogMgr = nullptr;
    int nLoggerId = 0;
    FRAMEWORKSDK::OpenComponentLog(pFramework, "VORer", Palvane::LOG_WRITER_FILE, &pLogMgr,
                                   &nLoggerId);
    g_SessionLoggerId = nLoggerId;
    g_SessionLogMgr = pLogMgr;
}

void CloseSessionLog() {
    g_SessionLogMgr = nullptr;
    FRAMEWORKSDK::CloseComponentLog(g_SessionLoggerId.exchange(0));
}

}  // namespace

CWSessionManager::CWSessionManager(IUnknown* pOuter)
    : CFrameUnknown(L"SessionManager", pOuter), WThread("SessionManager"), m_ids(GetTickCount()) {}

CWSessionManager::~CWSessionManager() {
    Stop();
}

HRESULT CWSessionManager::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_ISessionManager) {
        return FRAMEWORKSDK::GetInterface(static_cast<ISessionManager*>(this), ppv);
    }
    if (iid == IID_ISessionManager2) {
        return FRAMEWORKSDK::GetInterface(static_cast<ISessionManager2*>(this), ppv);
    }
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

HRESULT CWSessionManager::Start(IUnknown* pFramework, BOOL bRunServer) {
    WAutoWriteLock lock(&m_runLock);
    if (m_bStarted) return S_OK;
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        OpenSessionLog(pFramework);
        const HRESULT hr = m_config.Init(pFramework, bRunServer, &m_mapedSockets);
        if (FAILED(hr)) return hr;

        m_apps.Init();
        m_rawApps.Start(m_config.Network(), m_workingThreads.TcpOrderLock());
        m_listens.Start(m_config.Network(), pFramework);
        if (!StartThreads()) return E_FAIL;
        m_mapedSockets.Start(m_config.Network(), m_threads.udp);

        m_bStarted = true;
        SESSION_ERROR("SessionManager Started.\n");
        return S_OK;
    });
}

HRESULT CWSessionManager::StartWithoutThreads(IUnknown* pFramework, BOOL bRunServer,
                                              const SessionThreads& threads) {
    WAutoWriteLock lock(&m_runLock);
    if (m_bStarted) return S_OK;
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        const HRESULT hr = m_config.Init(pFramework, bRunServer, &m_mapedSockets);
        if (FAILED(hr)) return hr;
        m_config.Selector()->Uninit();
        m_apps.Init();
        m_rawApps.Start(m_config.Network(), m_workingThreads.TcpOrderLock());
        m_threads = threads;
        m_bStarted = true;
        return S_OK;
    });
}

void CWSessionManager::DropSessions() {
    m_table.Clear();
    m_udpAcceptItems.Clear();
    m_ids.Reset();
}

bool CWSessionManager::StartThreads() {
    if (!m_workingThreads.Start(m_config.Network(), this) || !StartThread()) return false;
    m_workingThreads.GetNotify(&m_threads.tcp, &m_threads.udp);
    GetMsgNotify(&m_threads.timer, kMsgSessionTimer);
    return true;
}

HRESULT CWSessionManager::Stop() {
    WAutoWriteLock lock(&m_runLock);
    m_bStarted = false;

    // First whatever could add a session or forward an event.
    m_workingThreads.Stop();
    // Connectors may wait in the selector, and the manager's thread for one of them.
    m_config.StopSelector();
    StopThread();

    // Before the listens, over whose sockets some of the sessions say goodbye.
    m_table.Clear();
    m_udpAcceptItems.Clear();
    m_ids.Reset();

    m_mapedSockets.Stop();
    m_listens.Stop();
    m_apps.Clear();
    m_rawApps.Stop();
    m_config.Uninit();
    UnloadSessionKeys();

    SESSION_ERROR("SessionManager Stoped.\n");
    CloseSessionLog();
    return S_OK;
}

DWORD CWSessionManager::ThreadProc() {
    Period acceptSweep(kAcceptSweepMs);
    Period listenRetry(kListenRetryMs);
    // Due only once more than its period has passed, where the others are due when it has.
    Period mapedSocketSweep(kMapedSocketSweepMs + 1);

    const auto onMessage = [this](const MSG& msg) {
        if (msg.message != kMsgSessionTimer) return;
        OnSessionTimer(static_cast<uint16_t>(msg.lParam), static_cast<uint32_t>(msg.wParam));
    };
    const auto onRound = [&] {
        if (acceptSweep.HasPassed()) m_udpAcceptItems.CheckUdpAcceptTimeout();
        if (listenRetry.HasPassed()) m_listens.RetryFailedListens();
        if (m_config.UsesMapedUdpSocket() && mapedSocketSweep.HasPassed()) {
            m_mapedSockets.ClearUsedMapedUdpSocket();
        }
        m_table.ReleaseExpired();
    };
    // A lack of memory costs one message or one round.
    while (!IsStopRequested()) {
        VIDIZAVO::TryToAllocate([&] { RunMessageLoop(kRoundMs, onMessage, onRound); });
    }
    return 0;
}

void CWSessionManager::OnSessionTimer(uint16_t wSessionID, uint32_t dwTimerID) {
    bool bEnded = false;
    const bool bFound = m_table.WithSession(
        wSessionID, [&](CWSession& session) { bEnded = !session.OnTimer(dwTimerID); });
    if (bEnded) m_table.Retire(wSessionID);
    if (!bFound) {
        SESSION_INFO("Can't find session %d when timer %d triggered.", wSessionID, dwTimerID);
    }
}
