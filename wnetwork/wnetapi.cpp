#include "wnetwork/wnetapi.h"

#include <atomic>
#include <utility>

#include "baselib/netutil.h"
#include "baselib/nomemory.h"
#include "wnetwork/globalconfig.h"
#include "wnetwork/listen/listenmanager.h"
#include "wnetwork/managers.h"
#include "wnetwork/netevent.h"
#include "wnetwork/ping/ping.h"
#include "wnetwork/proxy/proxyapi.h"
#include "wnetwork/socket/sendratelog.h"
#include "wnetwork/tcp/tcpmanager.h"
#include "wnetwork/udp/udpmanager.h"

using namespace WNET_NETWORK;

namespace {

// Plain pointers, so that a process that exits without WNET_Release joins no thread in a
// destructor.
IListenManager* g_pListen = nullptr;
ITcpManager* g_pTcp = nullptr;
IUdpManager* g_pUdp = nullptr;
CPing* g_pPing = nullptr;

SendRateLog g_udpSendRate;
std::atomic<int> g_nLogLevel = Palvane::LOG_LEVEL_INFO;

bool IsListenId(uint32_t dwId) {
    return dwId != 0 && dwId < WNET_FIRST_TCP_SOCK;
}

uint32_t StartTcp(uint32_t dwMaxSocks) {
    g_pTcp = new CEventTcpManager;
    if (const uint32_t dwResult = g_pTcp->Start(CGlobalConfig::BufferPool(), dwMaxSocks)) {
        WNET_LOG("Start tcp manager failed.\n");
        return dwResult;
    }
    g_pListen = new CListenManager;
    if (const uint32_t dwResult = g_pListen->Start(g_pTcp)) {
        WNET_LOG("Start listen manager failed.\n");
        return dwResult;
    }
    return WNET_OK;
}

uint32_t StartUdp(uint32_t dwMaxSocks) {
    g_pUdp = new CEventUdpManager;
    if (const uint32_t dwResult =
            g_pUdp->Start(CGlobalConfig::BufferPool(), CGlobalConfig::Timers(), dwMaxSocks)) {
        WNET_LOG("Start udp manager failed.\n");
        return dwResult;
    }
    return WNET_OK;
}

uint32_t StartAll(BOOL bTcp, BOOL bUdp, uint32_t dwMaxTcpSocks, uint32_t dwMaxUdpSocks) {
    return VIDIZAVO::UnlessOutOfMemory<uint32_t>(WNET_ERR_NO_MEMORY, [&]() -> uint32_t {
        if (const uint32_t dwResult = CGlobalConfig::Init()) return dwResult;
        if (bTcp && !g_pTcp) {
            if (const uint32_t dwResult = StartTcp(dwMaxTcpSocks)) return dwResult;
        }
        if (bUdp && !g_pUdp) {
            if (const uint32_t dwResult = StartUdp(dwMaxUdpSocks)) return dwResult;
        }
        if (!g_pPing) {
            g_pPing = new CPing;
            if (!g_pPing->Start()) WNET_LOG("Start ping manager failed.\n");
        }
        return WNET_OK;
    });
}

template <typename Manager>
void StopAndDelete(Manager*& pManager, const char* pszKind) {
    if (!pManager) return;
    pManager->Stop();
    delete std::exchange(pManager, nullptr);
    WNET_LOG("WNET_Release::Stoped %s manager.\n", pszKind);
}

void StopAll() {
    StopAndDelete(g_pListen, "listen");
    StopAndDelete(g_pTcp, "tcp");
    StopAndDelete(g_pUdp, "udp");
    StopAndDelete(g_pPing, "ping");
    CGlobalConfig::Release();
}

template <typename Manager>
bool FillStatistics(Manager& manager, WNET_STATISTICS& record) {
    return manager.GetStatistics(&record.dwSendCalls, &record.dwDataEventsTaken,
                                 &record.dwBytesSent, &record.dwBytesTaken) == WNET_OK;
}

}  // namespace

uint32_t WNET_Init(BOOL bTcp, BOOL bUdp, uint32_t dwMaxTcpSocks, uint32_t dwMaxUdpSocks,
                   uint32_t /*dwReserved*/) {
    g_udpSendRate.Start();
    if (const uint32_t dwResult = StartAll(bTcp, bUdp, dwMaxTcpSocks, dwMaxUdpSocks)) {
        WNET_LOG("WNET_Init failed.\n");
        StopAll();
        return dwResult;
    }
    WNET_LOG(
        "Init network library success,tcp = %d,udp = %d,max tcp count = %d,max udp count = %d.\n",
        bTcp, bUdp, dwMaxTcpSocks, dwMaxUdpSocks);
    return WNET_OK;
}

uint32_t WNET_Release() {
    StopAll();
    WNET_LOG("WNET_Release::Released success.\n");
    return WNET_OK;
}

uint32_t WNET_SetLogger(Palvane::ILogMgr* pLogMgr, int nLoggerId) {
    CGlobalConfig::m_pLogMgr = pLogMgr;
    CGlobalConfig::m_nLoggerId = nLoggerId;
    return WNET_OK;
}

uint32_t WNET_SetLogLevel(int nLevel) {
    g_nLogLevel = nLevel;
    return WNET_OK;
}

uint32_t WNET_SetWLogLevel(int /*nLevel*/) {
    return WNET_OK;
}

uint32_t WNET_SetProxy(const WNET_PROXY_INFO* pProxy) {
    CGlobalConfig::SetProxy(pProxy);
    return WNET_OK;
}

uint32_t WNET_GetProxy(WNET_PROXY_INFO* pProxy) {
    if (!pProxy) return WNET_ERR_PARAM;
    *pProxy = CGlobalConfig::GetProxy();
    return WNET_OK;
}

uint32_t WNET_TestProxy(const WNET_PROXY_INFO* pProxy, const char* pszHost, uint16_t wPort) {
    if (!pProxy) return WNET_ERR_PARAM;
    if (pProxy->type == WNET_PROXY_NONE) return WNET_OK;
    return pszHost && CreateProxyChannel(*pProxy, pszHost, wPort) ? WNET_OK : WNET_ERR_FAIL;
}

WNET_EVENT* WNET_AllocEvent() {
    return MakeEvent(0, 0, {}).release();
}

uint32_t WNET_FreeEvent(uint32_t /*dwReserved*/, WNET_EVENT* pEvent) {
    if (pEvent) EventReturner()(pEvent);
    return WNET_OK;
}

uint32_t WNET_GetStatistics(WNET_STATISTICS* pTcp, WNET_STATISTICS* pUdp) {
    if (!g_pTcp || !g_pUdp || !pTcp || !pUdp) return WNET_ERR_FAIL;
    const bool bTcp = FillStatistics(*g_pTcp, *pTcp);
    const bool bUdp = FillStatistics(*g_pUdp, *pUdp);
    return bTcp && bUdp ? WNET_OK : WNET_ERR_FAIL;
}

BOOL WNET_GetLocalAddr(uint32_t* pdwLocalIP, uint16_t* pwLocalPort, const uint32_t* pdwDestIP,
                       const uint16_t* pwDestPort) {
    if (!pdwLocalIP || !pwLocalPort || !pdwDestIP || !pwDestPort) return FALSE;
    if (*pdwDestIP == VIDIZAVO::kAnyIP) {
        *pdwLocalIP = 0;
        *pwLocalPort = 0;
        return FALSE;
    }
    const platform::UniqueSocket probe(platform::OpenSocket(platform::SocketType::kUdp));
    if (!probe) {
        WNET_LOG("Socket create fail.\n");
        return FALSE;
    }
    platform::SetNonBlocking(probe.Get(), true);
    if (*pdwDestIP == VIDIZAVO::kBroadcastIP) return TRUE;

    // Connecting a UDP socket only chooses the route.
    if (!platform::Connect(probe.Get(), {*pdwDestIP, *pwDestPort})) return FALSE;
    const auto local = platform::LocalEndpoint(probe.Get());
    if (!local) {
        WNET_LOG("Get socket name fail.\n");
        return FALSE;
    }
    *pdwLocalIP = local->dwIP;
    *pwLocalPort = local->wPort;
    return TRUE;
}

uint32_t WNET_SendUdpData(uint32_t dwSock, const void* pData, uint32_t dwLength, uint32_t dwIP,
                          uint16_t wPort) {
    if (!g_pUdp) return WNET_ERR_NOT_INIT;
    const uint32_t dwResult = g_pUdp->SendData(dwSock, pData, dwLength, dwIP, wPort);
    g_udpSendRate.Count(dwResult == WNET_OK);
    return dwResult;
}

uint32_t WNET_AddListen(uint32_t dwIP, uint16_t wPort, const NotifyInfo* pNotify) {
    return g_pListen ? g_pListen->AddListen(dwIP, wPort, pNotify) : 0;
}

uint32_t WNET_RemoveListen(uint32_t dwListen) {
    return g_pListen ? g_pListen->RemoveListen(dwListen) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_CreateTcpSock(uint32_t dwIP, uint16_t wPort, uint32_t dwTimeoutMs,
                            const NotifyInfo* pNotify, uint32_t dwUserData) {
    return g_pTcp ? g_pTcp->CreateSock(dwIP, wPort, dwTimeoutMs, pNotify, dwUserData) : 0;
}

uint32_t WNET_SetSockNotify(uint32_t dwSock, const NotifyInfo* pNotify) {
    if (IsListenId(dwSock)) {
        return g_pListen ? g_pListen->SetNotify(dwSock, pNotify) : WNET_ERR_NOT_INIT;
    }
    return g_pTcp ? g_pTcp->SetNotify(dwSock, pNotify) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_PauseTcpRecv(uint32_t dwSock, BOOL bPause) {
    return g_pTcp ? g_pTcp->PauseRecv(dwSock, bPause) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_SetTcpUserData(uint32_t dwSock, uint32_t dwUserData) {
    return g_pTcp ? g_pTcp->SetUserData(dwSock, dwUserData) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_SendTcpData(uint32_t dwSock, const void* pData, uint32_t dwLength) {
    return g_pTcp ? g_pTcp->SendData(dwSock, pData, dwLength, FALSE) : WNET_ERR_NOT_INIT;
}

WNET_EVENT* WNET_PopupTcpMsg(uint32_t dwSock, uint32_t dwReserved) {
    if (IsListenId(dwSock)) {
        return g_pListen ? g_pListen->PopupMsg(dwSock, dwReserved) : nullptr;
    }
    return g_pTcp ? g_pTcp->PopupMsg(dwSock, dwReserved) : nullptr;
}

uint32_t WNET_SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                         uint32_t* pdwLength) {
    if (IsListenId(dwSock)) {
        return g_pListen ? g_pListen->SetSockOpt(dwSock, dwOption, pdwValue, pdwLength)
                         : WNET_ERR_NOT_INIT;
    }
    return g_pTcp ? g_pTcp->SetSockOpt(dwSock, dwOption, pdwValue, pdwLength) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                         uint32_t* pdwLength) {
    if (IsListenId(dwSock)) {
        return g_pListen ? g_pListen->GetSockOpt(dwSock, dwOption, pdwValue, pdwLength)
                         : WNET_ERR_NOT_INIT;
    }
    return g_pTcp ? g_pTcp->GetSockOpt(dwSock, dwOption, pdwValue, pdwLength) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_CloseTcpSock(uint32_t dwSock) {
    return g_pTcp ? g_pTcp->CloseSock(dwSock) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_CreateUdpSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                            const NotifyInfo* pNotify, uint32_t dwUserData) {
    return g_pUdp ? g_pUdp->CreateSock(dwIP, wPort, bAsyncSend, pNotify, dwUserData) : 0;
}

uint32_t WNET_SetUdpNotify(uint32_t dwSock, const NotifyInfo* pNotify) {
    return g_pUdp ? g_pUdp->SetNotify(dwSock, pNotify) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_SetUdpUserData(uint32_t dwSock, uint32_t dwUserData) {
    return g_pUdp ? g_pUdp->SetUserData(dwSock, dwUserData) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_JoinUdpGroup(uint32_t dwSock, uint32_t dwGroupIP) {
    return g_pUdp ? g_pUdp->JoinGroup(dwSock, dwGroupIP) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_LeaveUdpGroup(uint32_t dwSock, uint32_t dwGroupIP) {
    return g_pUdp ? g_pUdp->LeaveGroup(dwSock, dwGroupIP) : WNET_ERR_NOT_INIT;
}

WNET_EVENT* WNET_PopupUdpMsg(uint32_t dwSock, uint32_t dwReserved) {
    return g_pUdp ? g_pUdp->PopupMsg(dwSock, dwReserved) : nullptr;
}

uint32_t WNET_SetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                            uint32_t* pdwLength) {
    return g_pUdp ? g_pUdp->SetSockOpt(dwSock, dwOption, pdwValue, pdwLength) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_GetUdpSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                            uint32_t* pdwLength) {
    return g_pUdp ? g_pUdp->GetSockOpt(dwSock, dwOption, pdwValue, pdwLength) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_CloseUdpSock(uint32_t dwSock) {
    return g_pUdp ? g_pUdp->CloseSock(dwSock) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_SetPacedCtr(BOOL bPaced, uint32_t dwBitrate) {
    return g_pUdp ? g_pUdp->SetPacedCtr(bPaced, dwBitrate) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_Ping(uint32_t dwIP, const NotifyInfo* pNotify) {
    return g_pPing ? g_pPing->Ping(dwIP, pNotify) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_GetPingResult(uint32_t dwIP, uint32_t* pdwMin, uint32_t* pdwMax,
                            uint32_t* pdwAverage) {
    return g_pPing ? g_pPing->GetResult(dwIP, pdwMin, pdwMax, pdwAverage) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_CancelPing(uint32_t dwIP, const NotifyInfo* pNotify) {
    return g_pPing ? g_pPing->Cancel(dwIP, pNotify) : WNET_ERR_NOT_INIT;
}

uint32_t WNET_SendTcpUrgentData(uint32_t dwSock, const void* pData, uint32_t dwLength) {
    return g_pTcp ? g_pTcp->SendData(dwSock, pData, dwLength, TRUE) : WNET_ERR_NOT_INIT;
}
