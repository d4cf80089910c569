// What the application reads and sets.
#include <optional>

#include "sessionmanager/session/session.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::WAutoLock;

namespace {

constexpr uint32_t kOptionSize = sizeof(uint32_t);

std::optional<WNET_OPTION> SocketOptionOf(uint32_t dwOption) {
    switch (dwOption) {
        case SESSION_OPT_SNDBUF:
            return WNET_OPT_SNDBUF;
        case SESSION_OPT_SEND_QUEUE_MAX:
            return WNET_OPT_SEND_QUEUE_MAX;
        case SESSION_OPT_RCVBUF:
            return WNET_OPT_RCVBUF;
        case SESSION_OPT_RECV_BUFFER:
            return WNET_OPT_RECV_BUFFER;
        default:
            return std::nullopt;
    }
}

}  // namespace

HRESULT CWSession::GetSessionInfo(SessionInfo* pInfo) {
    WAutoLock lock(&m_lock);
    if (IsAppClosed()) return E_FAIL;
    if (!pInfo) return E_POINTER;
    *pInfo = {.dwSessionType = m_terms.bSessionType,
              .bTcp = IsTcp(),
              .dwLocalIP = m_link.dwLocalIP,
              .wLocalPort = m_link.wLocalPort,
              .dwRemoteIP = m_link.route.dwRemoteIP,
              .wRemotePort = m_link.route.wRemotePort,
              .dwState = m_state};
    return S_OK;
}

HRESULT CWSession::SetOption(uint32_t dwOption, const uint32_t* pdwValue, uint32_t dwLength) {
    WAutoLock lock(&m_lock);
    if (IsAppClosed()) return E_FAIL;
    if (!pdwValue) return E_INVALIDARG;

    if (const auto option = SocketOptionOf(dwOption); option && Sock() != 0) {
        const auto set = IsTcp() ? &IWNetwork::SetSockOpt : &IWNetwork::SetUdpSockOpt;
        (Network()->*set)(Sock(), *option, pdwValue, &dwLength);
    } else if (dwLength == kOptionSize) {
        SetOwnOption(dwOption, *pdwValue);
    }
    return S_OK;
}

void CWSession::SetOwnOption(uint32_t dwOption, uint32_t dwValue) {
    switch (dwOption) {
        case SESSION_OPT_ACK_BUFFER_MAX:
            m_sending.ackBuffer.SetByteLimit(dwValue);
            CheckWritable();
            break;
        case SESSION_OPT_TIMEOUT:
            ApplyTimeout(dwValue);
            break;
        case SESSION_OPT_FAST_TIMERS:
            m_switches.dwFastTimers = dwValue;
            m_timing.timers = dwValue != 0 ? kFastTimers : kNormalTimers;
            break;
        case SESSION_OPT_RECONNECT:
            m_switches.dwReconnect = dwValue;
            break;
        case SESSION_OPT_FIRST_RECV_CHECK:
            m_switches.dwFirstRecvCheck = dwValue;
            break;
        case SESSION_OPT_HEARTBEAT_TIMEOUT:
            m_timing.timers.dwHeartbeatTimeoutMs = dwValue;
            break;
        default:
            break;
    }
}

HRESULT CWSession::GetOption(uint32_t dwOption, uint32_t* pdwValue, uint32_t* pdwLength) {
    WAutoLock lock(&m_lock);
    if (IsAppClosed()) return E_FAIL;
    if (!pdwValue && pdwLength) *pdwLength = kOptionSize;
    if (!pdwValue || !pdwLength) return E_INVALIDARG;

    if (const auto option = SocketOptionOf(dwOption); option && Sock() != 0) {
        const auto get = IsTcp() ? &IWNetwork::GetSockOpt : &IWNetwork::GetUdpSockOpt;
        (Network()->*get)(Sock(), *option, pdwValue, pdwLength);
    } else if (*pdwLength == kOptionSize) {
        *pdwValue = GetOwnOption(dwOption).value_or(*pdwValue);
    }
    return S_OK;
}

std::optional<uint32_t> CWSession::GetOwnOption(uint32_t dwOption) const {
    switch (dwOption) {
        case SESSION_OPT_ACK_BUFFER_MAX:
            return m_sending.ackBuffer.GetByteLimit();
        case SESSION_OPT_TIMEOUT:
            return m_timing.dwTimeoutMs;
        case SESSION_OPT_FAST_TIMERS:
            return m_switches.dwFastTimers;
        case SESSION_OPT_RECONNECT:
            return m_switches.dwReconnect;
        case SESSION_OPT_FIRST_RECV_CHECK:
            return m_switches.dwFirstRecvCheck;
        case SESSION_OPT_HEARTBEAT_TIMEOUT:
            return m_timing.timers.dwHeartbeatTimeoutMs;
        default:
            return std::nullopt;
    }
}

HRESULT CWSession::SetTimeoutValue(uint32_t dwMs) {
    return SetOption(SESSION_OPT_TIMEOUT, &dwMs, kOptionSize);
}

void CWSession::ApplyTimeout(uint32_t dwMs) {
    const bool bUnsequenced = m_terms.bSessionType == SESSION_TYPE_UNSEQUENCED ||
                              m_terms.bSessionType == SESSION_TYPE_UNSEQUENCED_KCP;
    m_timing.SetTimeout(dwMs, /*bShortWait=*/bUnsequenced && PeerHasHeartbeats());
}

HRESULT CWSession::GetUserParam(uint32_t* pdwValue1, uint32_t* pdwValue2) {
    WAutoLock lock(&m_lock);
    if (IsAppClosed()) return E_FAIL;
    const SessionEventQueue::UserValues values = m_app.pQueue->GetUserValues();
    if (pdwValue1) *pdwValue1 = values.dwValue1;
    if (pdwValue2) *pdwValue2 = values.dwValue2;
    return S_OK;
}

HRESULT CWSession::SetUserParam(uint32_t dwValue1, uint32_t dwValue2) {
    WAutoLock lock(&m_lock);
    if (IsAppClosed()) return E_FAIL;
    m_app.pQueue->SetUserValues({dwValue1, dwValue2});
    return S_OK;
}

HRESULT CWSession::SetSessionNotify(const NotifyInfo* pNotify) {
    WAutoLock lock(&m_lock);
    if (IsAppClosed()) return E_FAIL;
    if (!pNotify) return E_POINTER;
    m_app.notify = *pNotify;
    SESSION_ERROR("Set Session Notify,sessionid = %d,ThreadID = %d,ThreadMsg = %d.\n",
                  GetSessionID(), static_cast<uint32_t>(pNotify->target),
                  static_cast<uint32_t>(pNotify->message));
    RepeatFailedNotification();
    return S_OK;
}
