#include "sessionmanager/connect/connectattempt.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <utility>

#include "baselib/netutil.h"
#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/security/sessionsecurity.h"
#include "sessionmanager/threadmessages.h"

using VIDIZAVO::WThread;

namespace {

constexpr uint16_t kLowestStartPort = 10000;
constexpr uint16_t kStartPortCount = 10000;
constexpr int kPortsToTry = 200;

uint16_t RandomStartPort() {
    // The clock alone would give attempts that begin together the same ports.
    static std::atomic<DWORD> dwDraws = 0;
    std::seed_seq seed{GetTickCount(), GetCurrentProcessId(), ++dwDraws};
    return static_cast<uint16_t>(kLowestStartPort + std::minstd_rand(seed)() % kStartPortCount);
}

}  // namespace

ConnectAttempt::ConnectAttempt(const CGlobalConfig& config, InboxThread& thread,
                               IAttemptOwner& owner, const ServerAddr& server, uint16_t wSessionID)
    : m_config(config), m_thread(thread), m_owner(owner), m_wSessionID(wSessionID) {
    m_connection.server = server;
}

ConnectAttempt::~ConnectAttempt() {
    if (m_connection.pSecurity) ReleaseSessionSecurity(m_connection.pSecurity);
    if (!m_bOwnsSock) return;
    if (IsTcp()) {
        m_config.Network()->CloseTcpSock(Sock());
    } else {
        m_config.Network()->CloseUdpSock(Sock());
    }
}

bool ConnectAttempt::RunsOverUdp(const ServerAddr& server) {
    return server.wAddrType == ADDR_TYPE_UDP || server.wAddrType == ADDR_TYPE_KCP;
}

bool ConnectAttempt::OpenSocket(uint32_t dwUdpListenSock, const MapedUdpSocketPtr& pMapedSocket) {
    const bool bUdp = RunsOverUdp(m_connection.server);
    if (bUdp && dwUdpListenSock != 0) {
        m_connection.dwSock = dwUdpListenSock;
    } else if (bUdp && pMapedSocket) {
        m_connection.dwSock = pMapedSocket->GetSocket();
    } else if (bUdp || IsTcp()) {
        m_connection.dwSock = OpenOwnSocket();
        m_bOwnsSock = Sock() != 0;
    }
    return Sock() != 0;
}

UINT ConnectAttempt::SocketMessage() const {
    return IsTcp() ? kMsgTcpEvents : kMsgUdpEvents;
}

// The socket's user value is the session's id, by which the manager will route its end.
uint32_t ConnectAttempt::OpenOwnSocket() const {
    IWNetwork* pNetwork = m_config.Network();
    NotifyInfo notify;
    m_thread.GetMsgNotify(&notify, SocketMessage());
    if (IsTcp()) {
        return pNetwork->CreateTcpSock(m_connection.server.dwIP, m_connection.server.wPort, 0,
                                       &notify, m_wSessionID);
    }
    uint32_t dwSock = 0;
    uint16_t wPort = RandomStartPort();
    for (int nTried = 0; dwSock == 0 && nTried < kPortsToTry && !IsStopping(); ++nTried) {
        dwSock = pNetwork->CreateUdpSock(VIDIZAVO::kAnyIP, wPort++, FALSE, &notify, m_wSessionID);
    }
    return dwSock;
}

ConnectAttempt::Outcome ConnectAttempt::Run(IWBuffer* pRequest, Timing timing) {
    m_pRequest = pRequest;
    m_dwTimeoutMs = timing.dwTimeoutMs;
    m_dwStartTime = GetTickCount();
    // What came until now answers an earlier attempt.
    m_thread.TakeForwarded();

    // Resending goes by the clock: were it to follow each message, a response that is ignored
    // would bring the next request, and that the next response, as fast as the line allows.
    for (uint32_t dwNextRound = 0; !IsOver();) {
        const uint32_t dwElapsed = GetTickCount() - m_dwStartTime;
        if (dwElapsed >= dwNextRound) {
            if (!IsTcp()) SendRequest();
            dwNextRound = dwElapsed + std::max(timing.dwResendMs, 1U);
        }
        MSG msg;
        if (m_thread.WaitForMessage(dwNextRound - dwElapsed, &msg) == WThread::kWaitMessage) {
            OnMessage(msg);
        }
    }

    const Outcome outcome = m_outcome.value_or(Outcome::kStopped);
    if (const auto pSelector = m_config.Selector(); pSelector && outcome != Outcome::kStopped) {
        pSelector->UpdateAbleConnected(m_connection.server, true);
    }
    return outcome;
}

bool ConnectAttempt::IsStopping() const {
    return m_thread.WaitForStop(0) == WThread::kWaitStop;
}

bool ConnectAttempt::IsOver() {
    if (m_outcome) return true;
    if (IsStopping()) {
        m_outcome = Outcome::kStopped;
    } else if (GetTickCount() - m_dwStartTime >= m_dwTimeoutMs) {
        m_outcome = Outcome::kTimedOut;
    }
    return m_outcome.has_value();
}

void ConnectAttempt::SendRequest() const {
    m_config.Writer().SendWBuffer(
        m_pRequest, {Sock(), IsTcp(), m_connection.server.dwIP, m_connection.server.wPort});
}

void ConnectAttempt::OnMessage(const MSG& msg) {
    if (msg.message == kMsgForwardedEvent) {
        for (const NetEventPtr& event : m_thread.TakeForwarded()) {
            // TCP and UDP sockets count their ids apart.
            if (!m_outcome && !IsTcp() && event->dwSock == Sock()) ProcessEvent(*event);
        }
    } else if (m_bOwnsSock && msg.message == SocketMessage()) {
        // The id in the message is not used: it may be an earlier attempt's, and now another's.
        DrainOwnSocket();
    }
}

// Stops at the response: the events behind it are the session's.
void ConnectAttempt::DrainOwnSocket() {
    IWNetwork* pNetwork = m_config.Network();
    while (!IsOver()) {
        const NetEventPtr event = m_config.AdoptNetEvent(
            IsTcp() ? pNetwork->PopupTcpMsg(Sock(), 0) : pNetwork->PopupUdpMsg(Sock(), 0));
        if (!event) return;
        ProcessEvent(*event);
    }
}

void ConnectAttempt::ProcessEvent(const WNET_EVENT& event) {
    switch (event.nEventType) {
        case WNET_EVENT_TCP_CLOSED:
        case WNET_EVENT_TCP_CONNECT_FAILED:
        case WNET_EVENT_UDP_CLOSED:
            m_owner.OnSockClosed(event.nEventType);
            m_outcome = Outcome::kSockClosed;
            break;
        case WNET_EVENT_TCP_CONNECTED:
            SendRequest();
            m_owner.OnTcpRequestSent(m_connection.server, Sock());
            break;
        case WNET_EVENT_TCP_DATA:
            OnTcpData(event);
            break;
        case WNET_EVENT_UDP_DATA:
            OnDatagram(event);
            break;
        default:
            break;
    }
}

void ConnectAttempt::OnTcpData(const WNET_EVENT& event) {
    m_reader.Append(DataOf(event));
    while (const auto response = m_reader.Next()) {
        OnResponse(*response, event);
        if (m_outcome) return;
    }
    if (m_reader.IsBroken()) m_outcome = Outcome::kSockClosed;
}

void ConnectAttempt::OnDatagram(const WNET_EVENT& event) {
    // A server answers over the socket that the request reached, so from the port it went to.
    // A listen's socket is shared with every server of the link, and a late answer from one tried
    // before is turned away by its port, unless both use the same. The address cannot be
    // checked: a server with several addresses may answer from any of them.
    if (event.wRemotePort != m_connection.server.wPort) return;
    if (const auto response = ParseConnectResponse(DataOf(event))) OnResponse(*response, event);
}

void ConnectAttempt::OnResponse(const SessionConnectResponse& response, const WNET_EVENT& event) {
    if (response.wDstSessionID != m_wSessionID) return;
    const IAttemptOwner::Verdict verdict = m_owner.Judge(response);
    if (verdict == IAttemptOwner::Verdict::kRefused) m_outcome = Outcome::kRefused;
    if (verdict != IAttemptOwner::Verdict::kAccepted) return;

    m_outcome = Outcome::kAccepted;
    m_response = response;
    m_connection.pSecurity = GetSessionSecurity(response.bSecurityType);
    m_connection.bSecurityType = response.bSecurityType;
    m_connection.dwLocalIP = event.dwLocalIP;
    m_connection.wLocalPort = event.wLocalPort;
    m_connection.remainder.assign(m_reader.Rest().begin(), m_reader.Rest().end());
}

Connection ConnectAttempt::TakeConnection() {
    m_bOwnsSock = false;
    return std::exchange(m_connection, {});
}
