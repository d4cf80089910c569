#include "sessionmanager/connect/sessionreconnector.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "baselib/netutil.h"
#include "baselib/nomemory.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/sessionlog.h"

namespace {

constexpr uint32_t kBudgetPerAttemptMs = 10000;
constexpr uint32_t kPauseMs = 5000;
constexpr uint32_t kMaxResendMs = 1000;
constexpr uint32_t kMinRequestsPerAttempt = 5;

}  // namespace

CSessionReconnector::~CSessionReconnector() {
    SetStop();
}

BOOL CSessionReconnector::Init(CGlobalConfig* pConfig, IReconnectorNotify* pNotify) {
    m_pConfig = pConfig;
    m_pNotify = pNotify;
    return pConfig != nullptr;
}

BOOL CSessionReconnector::Start(ReconnectParams params) {
    if (!m_pConfig || !m_pNotify) return FALSE;
    SetStop();
    m_params = std::move(params);
    SESSION_ERROR(
        "Start Session Reconnector,sessionid:%d, dst sessionid:%d, dst appid:%d, sessiontype:%d, recv last seqnum:%d, TimeoutValue:%d",
        m_params.wSessionID, m_params.wPeerSessionID, m_params.wDstAppID, m_params.dwSessionType,
        m_params.wLastRecvSeq, m_params.dwBudgetMs);

    if (StartThread()) return TRUE;
    const int nError = errno;
    SESSION_ERROR("CSessionReconnector thread start failed. session:%d err:%d\n",
                  m_params.wSessionID, nError);
    return FALSE;
}

void CSessionReconnector::SetStop() {
    if (!IsRunning()) return;
    SESSION_ERROR("Start stoping session reconnector,sessionid = %d.\n", m_params.wSessionID);
    StopThread();
    SESSION_ERROR("Session reconnector stoped,sessionid = %d.\n", m_params.wSessionID);
}

ConnectAttempt::Timing CSessionReconnector::TimingFor(uint32_t dwBudgetMs) {
    const uint32_t dwTimeoutMs = dwBudgetMs / std::max(dwBudgetMs / kBudgetPerAttemptMs, 1U);
    return {dwTimeoutMs, std::min(dwTimeoutMs / kMinRequestsPerAttempt, kMaxResendMs)};
}

void CSessionReconnector::Run() {
    const uint32_t dwStart = GetTickCount();
    const auto hasBudget = [&] { return GetTickCount() - dwStart < m_params.dwBudgetMs; };

    Result result = Result::kFailed;
    while (!IsStopRequested() && hasBudget()) {
        result = VIDIZAVO::UnlessOutOfMemory(Result::kNoMemory, [this] { return ReconnectOnce(); });
        if (result == Result::kReconnected) return;
        if (result == Result::kRefused || !hasBudget()) break;
        if (WaitForStop(kPauseMs) == kWaitStop) return;
    }
    SESSION_ERROR("Reconnect server failed,sessionid = %d,dst sessionid = %d,result = %d.\n",
                  m_params.wSessionID, m_params.wPeerSessionID, static_cast<int>(result));
    m_pNotify->OnReconnectFailed();
}

CSessionReconnector::Result CSessionReconnector::ReconnectOnce() {
    const ServerAddr& server = m_params.server;
    const std::string ip = VIDIZAVO::IPToString(server.dwIP);
    SESSION_ERROR(
        "Start reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = %d",
        m_params.wSessionID, m_params.wPeerSessionID, ip.c_str(), server.wPort);
    const RefPtr<IWBuffer> pRequest = MakeRequest();
    if (!pRequest) return Result::kNoMemory;

    ConnectAttempt attempt(*m_pConfig, *this, *this, server, m_params.wSessionID);
    if (!attempt.OpenSocket(m_params.dwUdpListenSock, m_params.pMapedSocket)) {
        SESSION_ERROR(
            "Create reconnect sock failed,addrtype = %d,server ip = %s,server port = %d.\n",
            server.wAddrType, ip.c_str(), server.wPort);
        return Result::kFailed;
    }

    using Outcome = ConnectAttempt::Outcome;
    const Outcome outcome = attempt.Run(pRequest.Get(), TimingFor(m_params.dwBudgetMs));
    if (outcome != Outcome::kAccepted || IsStopRequested()) {
        SESSION_ERROR(
            "Failed to reconnect server item,sessionid = %d,peer sessionid = %d,server ip = %s,server port = %d",
            m_params.wSessionID, m_params.wPeerSessionID, ip.c_str(), server.wPort);
        const bool bAnswered = outcome == Outcome::kAccepted || outcome == Outcome::kRefused;
        return bAnswered ? Result::kRefused : Result::kFailed;
    }

    const uint16_t wPeerLastRecvSeq = attempt.Response().wLastRecvSeq;
    SESSION_ERROR(
        "Reconnect succeed,sessionid = %d,last recv seqnum=%d, peer sessionid=%d, last recv seqnum=%d,  sock=%d, addrtype=%d, RemoteIP=%s, RemotePort=%d",
        m_params.wSessionID, m_params.wLastRecvSeq, m_params.wPeerSessionID, wPeerLastRecvSeq,
        attempt.Sock(), server.wAddrType, ip.c_str(), server.wPort);
    m_pNotify->OnReconnected(attempt.TakeConnection(), wPeerLastRecvSeq);
    return Result::kReconnected;
}

RefPtr<IWBuffer> CSessionReconnector::MakeRequest() const {
    return m_pConfig->Writer().MakeReconnectRequest(
        {.wDstSessionID = m_params.wPeerSessionID,
         .bVersion = m_params.bVersion,
         .bSecurityType = m_params.bSecurityType,
         .bSessionType = static_cast<uint8_t>(m_params.dwSessionType),
         .wDstAppID = m_params.wDstAppID,
         .wSrcSessionID = m_params.wSessionID,
         .wLastRecvSeq = m_params.wLastRecvSeq});
}

IAttemptOwner::Verdict CSessionReconnector::Judge(const SessionConnectResponse& response) {
    if (response.wSrcSessionID != m_params.wPeerSessionID ||
        !IsValidSecurityType(response.bSecurityType)) {
        return Verdict::kIgnored;
    }
    return response.bResult == kResultAccepted ? Verdict::kAccepted : Verdict::kRefused;
}
