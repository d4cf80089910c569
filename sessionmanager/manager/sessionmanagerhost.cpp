// The operations of ISessionManager and ISessionManager2.
#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "baselib/nomemory.h"
#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/manager/sessionmanager.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoReadLock;

namespace {

constexpr uint32_t kMaxPieces = std::numeric_limits<uint16_t>::max();

HRESULT CheckPieces(const void* const* ppBuffers, const uint32_t* pdwLengths, uint32_t dwCount) {
    if (dwCount > kMaxPieces) return E_INVALIDARG;
    if (dwCount != 0 && (!ppBuffers || !pdwLengths)) return E_POINTER;
    for (uint32_t i = 0; i < dwCount; ++i) {
        if (!ppBuffers[i] && pdwLengths[i] != 0) return E_POINTER;
    }
    return S_OK;
}

HRESULT CheckManagerParam(uint32_t nParamType, const SessionManagerParam* pParam) {
    if (nParamType != SESSION_MANAGER_PARAM_SHARED_UDP) return E_INVALIDARG;
    return pParam ? S_OK : E_POINTER;
}

}  // namespace

template <typename Result, typename Operation>
Result CWSessionManager::WhileStarted(Result otherwise, Operation&& operation) {
    WAutoReadLock lock(&m_runLock);
    return m_bStarted ? VIDIZAVO::UnlessOutOfMemory(otherwise, operation) : otherwise;
}

template <typename Operation>
HRESULT CWSessionManager::CallSession(uint16_t wSessionID, Operation&& operation) {
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&] {
        HRESULT hr = E_FAIL;
        m_table.WithSession(wSessionID, [&](CWSession& session) { hr = operation(session); });
        return hr;
    });
}

uint32_t CWSessionManager::ListenUdp(uint32_t dwIP, uint16_t wPort) {
    return ListenUdp(dwIP, wPort, TRUE);
}

uint32_t CWSessionManager::ListenUdp(uint32_t dwIP, uint16_t wPort, BOOL bPublic) {
    return WhileStarted<uint32_t>(
        0, [&] { return m_listens.AddUdpListen(dwIP, wPort, &m_threads.udp, bPublic); });
}

HRESULT CWSessionManager::RemoveUdpListen(uint32_t dwListen) {
    return WhileStarted<HRESULT>(E_POINTER, [&] {
        BOOL bPublic = TRUE;
        const uint32_t dwSock = m_listens.GetUdpListenSocket(dwListen, &bPublic);
        if (!bPublic) DisconnectUdpSessions(dwSock);
        const HRESULT hr = m_listens.RemoveUdpListen(dwListen);
        if (!bPublic) m_mapedSockets.OnSocketGone(dwSock);
        return hr;
    });
}

uint32_t CWSessionManager::ListenTcp(uint32_t dwIP, uint16_t wPort) {
    return ListenTcp(dwIP, wPort, TRUE);
}

uint32_t CWSessionManager::ListenTcp(uint32_t dwIP, uint16_t wPort, BOOL bPublic) {
    return WhileStarted<uint32_t>(
        0, [&] { return m_listens.AddTcpListen(dwIP, wPort, &m_threads.tcp, bPublic); });
}

HRESULT CWSessionManager::RemoveTcpListen(uint32_t dwListen) {
    return WhileStarted<HRESULT>(E_POINTER, [&] { return m_listens.RemoveTcpListen(dwListen); });
}

HRESULT CWSessionManager::GetListenAddrList(char* pBuffer, uint32_t* pdwLength, BOOL bTcp,
                                            BOOL bUdp) {
    WAutoReadLock lock(&m_runLock);
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&] {
        return m_listens.GetListenAddrString(pBuffer, pdwLength, bTcp, bUdp);
    });
}

// Through the outer object, since an application may register while the manager is stopped.
bool CWSessionManager::LoadKeys() {
    RefPtr<IConfigCenter> pConfig;
    return SUCCEEDED(GetOuter()->QueryInterface(IID_IConfigCenter, pConfig.ReceiveVoid())) &&
           LoadSessionKeys(pConfig.Get());
}

HRESULT CWSessionManager::RegisterApplication(uint16_t wAppID, const NotifyInfo* pNotify,
                                              uint32_t dwSecurityType) {
    WAutoReadLock lock(&m_runLock);
    return VIDIZAVO::UnlessOutOfMemory<HRESULT>(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (pNotify && !LoadKeys()) return E_FAIL;
        return m_apps.RegisterApplication(wAppID, pNotify, dwSecurityType);
    });
}

HRESULT CWSessionManager::UnregisterApplication(uint16_t wAppID) {
    VIDIZAVO::WAutoWriteLock lock(&m_acceptLock);
    m_apps.UnregisterApplication(wAppID);
    m_udpAcceptItems.DropApplication(wAppID);
    return S_OK;
}

uint32_t CWSessionManager::RegisterRawApplication(const RawAppInfo* pInfo,
                                                  const NotifyInfo* pNotify) {
    return WhileStarted<uint32_t>(0,
                                  [&] { return m_rawApps.RegisterRawApplication(pInfo, pNotify); });
}

HRESULT CWSessionManager::UnregisterRawApplication(uint32_t dwRawAppID) {
    WAutoReadLock lock(&m_runLock);
    m_rawApps.UnregisterRawApplication(dwRawAppID);
    return S_OK;
}

WNET_EVENT* CWSessionManager::GetRawEvent(uint32_t dwRawAppID) {
    return m_rawApps.GetRawEvent(dwRawAppID);
}

HRESULT CWSessionManager::FreeRawEvent(uint32_t dwRawAppID, WNET_EVENT* pEvent) {
    m_rawApps.FreeEvent(dwRawAppID, pEvent);
    return S_OK;
}

uint16_t CWSessionManager::CreateSession(const char* pszAddrLink, uint32_t dwSessionType,
                                         uint16_t wDstAppID, const NotifyInfo* pNotify) {
    return CreateSessionEx(pszAddrLink, dwSessionType, wDstAppID, pNotify, 0, FALSE);
}

uint16_t CWSessionManager::CreateSessionWithListen(const char* pszAddrLink, uint32_t dwSessionType,
                                                   uint16_t wDstAppID, const NotifyInfo* pNotify,
                                                   uint32_t dwUdpListen) {
    return CreateSessionEx(pszAddrLink, dwSessionType, wDstAppID, pNotify, dwUdpListen, FALSE);
}

uint16_t CWSessionManager::CreateSessionEx(const char* pszAddrLink, uint32_t dwSessionType,
                                           uint16_t wDstAppID, const NotifyInfo* pNotify,
                                           uint32_t dwUdpListen, BOOL bShareTcp) {
    if (dwSessionType > SESSION_TYPE_UNSEQUENCED_KCP) {
        SESSION_ERROR("Type is invalid!");
        return 0;
    }
    if (!pszAddrLink || !pNotify) return 0;

    // Only an unsequenced session sends from a listen's socket. Another type would take the
    // listen's id for a socket id, and over KCP send from whichever socket has that id; so there
    // the value goes no further than the log.
    ConnectRequest request{pszAddrLink, dwSessionType, wDstAppID, 0, bShareTcp};
    uint32_t dwUdpListenLogged = dwUdpListen;
    if (dwSessionType == SESSION_TYPE_UNSEQUENCED) {
        request.dwUdpListenSock = m_listens.GetUdpListenSocket(dwUdpListen);
        dwUdpListenLogged = request.dwUdpListenSock;
    }
    const auto wSessionID =
        WhileStarted<uint16_t>(0, [&] { return StartSession(request, *pNotify); });

    SESSION_ERROR(
        "Creating Session sessionid:%d, sessiontype:%d, addrlink:%s, dstAppid:%d, udplisten:%d, sharetcp:%d",
        wSessionID, dwSessionType, pszAddrLink, wDstAppID, dwUdpListenLogged, bShareTcp);
    if (wSessionID == 0) {
        SESSION_ERROR(
            "Failed to creating session,sessionid = %d,sessiontype = %d,addrlink = %s,dst appid = %d,udplisten = %d,sharetcp = %d",
            wSessionID, dwSessionType, pszAddrLink, wDstAppID, dwUdpListenLogged, bShareTcp);
    }
    return wSessionID;
}

uint16_t CWSessionManager::StartSession(const ConnectRequest& request,
                                        const NotifyInfo& appNotify) {
    if (!LoadKeys()) return 0;
    const uint16_t wSessionID = m_ids.AllocSessionId();
    SessionTable::NewSession newSession = m_table.AllocSession(wSessionID, m_threads);
    // Into the tables first: the peer may answer, and the application be told, before Connect
    // returns.
    if (!newSession || !m_table.Insert(std::move(newSession))) return 0;

    const HRESULT hr = CallSession(wSessionID, [&](CWSession& session) {
        return session.Connect(request, appNotify) ? S_OK : E_FAIL;
    });
    if (SUCCEEDED(hr)) return wSessionID;
    m_table.Withdraw(wSessionID);
    return 0;
}

HRESULT CWSessionManager::CloseSession(uint16_t wSessionID) {
    SESSION_ERROR("CloseSession Enter sessionid=%d", wSessionID);
    VIDIZAVO::TryToAllocate([&] { m_table.CloseSession(wSessionID); });
    SESSION_ERROR("CloseSession Leave sessionid=%d", wSessionID);
    return S_OK;
}

HRESULT CWSessionManager::SendSessionBuffer(uint16_t wSessionID, const void* pData,
                                            uint32_t dwLength) {
    return CallSession(wSessionID, [&](CWSession& session) {
        const HRESULT hr = CheckPieces(&pData, &dwLength, 1);
        return FAILED(hr) ? hr : session.SendBuffer(pData, dwLength);
    });
}

HRESULT CWSessionManager::SendSessionDataV(uint16_t wSessionID, const void* const* ppBuffers,
                                           const uint32_t* pdwLengths, uint32_t dwCount) {
    return CallSession(wSessionID, [&](CWSession& session) {
        const HRESULT hr = CheckPieces(ppBuffers, pdwLengths, dwCount);
        return FAILED(hr) ? hr : session.SendData({ppBuffers, std::span(pdwLengths, dwCount)});
    });
}

SESSION_EVENT2* CWSessionManager::GetSessionEvent(uint16_t wSessionID) {
    return m_table.PopEvent(wSessionID).release();
}

HRESULT CWSessionManager::FreeSessionEvent(uint16_t /*wSessionID*/, SESSION_EVENT2* pEvent) {
    m_config.FreeSessionEvent(pEvent);
    return S_OK;
}

HRESULT CWSessionManager::GetSessionInfo(uint16_t wSessionID, SessionInfo* pInfo) {
    return CallSession(wSessionID,
                       [&](CWSession& session) { return session.GetSessionInfo(pInfo); });
}

HRESULT CWSessionManager::SetSessionNotify(uint16_t wSessionID, const NotifyInfo* pNotify) {
    return CallSession(wSessionID,
                       [&](CWSession& session) { return session.SetSessionNotify(pNotify); });
}

HRESULT CWSessionManager::SetSessionValues(uint16_t wSessionID, uint32_t dwValue1,
                                           uint32_t dwValue2) {
    return CallSession(
        wSessionID, [&](CWSession& session) { return session.SetUserParam(dwValue1, dwValue2); });
}

HRESULT CWSessionManager::SetSessionTimeout(uint16_t wSessionID, uint32_t dwMs) {
    return CallSession(wSessionID,
                       [&](CWSession& session) { return session.SetTimeoutValue(dwMs); });
}

HRESULT CWSessionManager::SetSessionOption(uint16_t wSessionID, uint32_t dwOption,
                                           const uint32_t* pdwValue, uint32_t dwLength) {
    return CallSession(wSessionID, [&](CWSession& session) {
        return session.SetOption(dwOption, pdwValue, dwLength);
    });
}

HRESULT CWSessionManager::GetSessionOption(uint16_t wSessionID, uint32_t dwOption,
                                           uint32_t* pdwValue, uint32_t* pdwLength) {
    return CallSession(wSessionID, [&](CWSession& session) {
        return session.GetOption(dwOption, pdwValue, pdwLength);
    });
}

HRESULT CWSessionManager::SetPreferAddr(uint32_t dwIP) {
    return WhileStarted<HRESULT>(S_OK, [&] {
        m_config.Selector()->SetPreferAddr(dwIP);
        return S_OK;
    });
}

uint32_t CWSessionManager::GetServerAddrList(const char* pszAddrLink, uint32_t dwAddrTypeMask,
                                             uint32_t /*dwReserved1*/, uint32_t /*dwReserved2*/,
                                             ServerAddr** ppList) {
    if (!pszAddrLink || !ppList) return 0;
    // Without the run lock: Stop ends this wait, and must not wait for it.
    return VIDIZAVO::UnlessOutOfMemory<uint32_t>(0, [&]() -> uint32_t {
        std::vector<SelectedServer> servers;
        bool bListed = false;
        m_config.AskSelector([&](CServerSelector& selector) {
            bListed = selector.GetServerList(pszAddrLink, &servers, dwAddrTypeMask, true);
        });
        if (!bListed) return 0;
        // No array for no server: a host that gives back what it got, also with a count of 0,
        // gives back null, which is ignored.
        *ppList = nullptr;
        if (servers.empty()) return 0;
        *ppList = new (std::nothrow) ServerAddr[servers.size()];
        if (!*ppList) return 0;
        std::ranges::transform(servers, *ppList, &SelectedServer::addr);
        return static_cast<uint32_t>(servers.size());
    });
}

HRESULT CWSessionManager::FreeServerAddrList(ServerAddr* pList) {
    delete[] pList;
    return S_OK;
}

BOOL CWSessionManager::ResetNetWorkProbe() {
    return WhileStarted<BOOL>(TRUE, [&] {
        m_config.ResetNetWorkProbe();
        return TRUE;
    });
}

HRESULT CWSessionManager::EnableDnsCache(BOOL bEnable) {
    return WhileStarted<HRESULT>(S_OK, [&] {
        m_config.Selector()->EnableDnsCache(bEnable);
        return S_OK;
    });
}

uint32_t CWSessionManager::InitPacedCtr(BOOL bPacedCtr, uint32_t dwBitrate) {
    SESSION_ERROR("InitPacedCtr,bPacedCtr = %d,bitrate = %d.\n", bPacedCtr, dwBitrate);
    return WhileStarted<uint32_t>(
        WNET_ERR_NOT_INIT, [&] { return m_config.Network()->SetPacedCtr(bPacedCtr, dwBitrate); });
}

HRESULT CWSessionManager::SetSessionManagerParam(uint32_t nParamType,
                                                 const SessionManagerParam* pParam) {
    const HRESULT hr = CheckManagerParam(nParamType, pParam);
    if (SUCCEEDED(hr)) {
        m_mapedSockets.SetPortRange({pParam->wFirstPort, pParam->wLastPort});
        m_config.SetUseMapedUdpSocket(pParam->bUseMapedUdpSocket);
    }
    SESSION_INFO("SetSessionManagerParam nParamType:%d, hr:%x", nParamType,
                 static_cast<uint32_t>(hr));
    return hr;
}

HRESULT CWSessionManager::GetSessionManagerParam(uint32_t nParamType, SessionManagerParam* pParam) {
    if (const HRESULT hr = CheckManagerParam(nParamType, pParam); FAILED(hr)) return hr;
    const MapedUdpSocketTable::PortRange range = m_mapedSockets.GetPortRange();
    *pParam = {m_config.UsesMapedUdpSocket(), range.wFirst, range.wLast};
    return S_OK;
}
