#include "framework/monitoragent.h"

#include <cstring>
#include <new>

#include "baselib/neteventptr.h"
#include "baselib/nomemory.h"
#include "framework/frameworklog.h"

using monitor::Action;
using VIDIZAVO::WAutoLock;

namespace {

// For each step of a login, and between two attempts.
constexpr uint32_t kStepTimeoutMs = 10000;
constexpr uint32_t kHeartbeatIntervalMs = 30000;
constexpr uint32_t kSilenceLimitMs = 90000;
constexpr DWORD kMessageWaitMs = 1000;

constexpr int kDrainRounds = 100;
constexpr DWORD kDrainRoundMs = 10;

bool Require(bool bDone, const char* pszStep) {
    if (!bDone) FRAMEWORK_LOG("%s failed.\n", pszStep);
    return bDone;
}

}  // namespace

MonitorAgent::~MonitorAgent() {
    Stop();
}

void MonitorAgent::Init(IUnknown* pFramework) {
    WAutoLock lock(&m_lock);
    m_pFramework = pFramework;
}

HRESULT MonitorAgent::NonDelegatingQueryInterface(const IID& iid, void** ppv) {
    if (iid == IID_IMonitorAgent) {
        return FRAMEWORKSDK::GetInterface(static_cast<IMonitorAgent*>(this), ppv);
    }
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

BOOL MonitorAgent::Start(const char* pszHost, uint32_t dwPort, const char* pszAppID,
                         const char* pszToken, const char* pszUserID) {
    if (!pszHost || !pszAppID || !pszToken || !pszUserID) return FALSE;
    WAutoLock runLock(&m_runLock);
    if (IsRunning()) return FALSE;

    const bool bStarted = VIDIZAVO::UnlessOutOfMemory(false, [&] {
        WAutoLock lock(&m_lock);
        if (!m_pFramework || !Acquire()) return false;
        m_texts = {
            .addrLink = std::string("TCP:") + pszHost + ":" + std::to_string(dwPort),
            .addressRequest = monitor::MakeAddressRequest(pszAppID, pszUserID),
            .login = monitor::MakeLogin(pszAppID, pszToken, pszUserID),
            .logout = monitor::MakeLogout(pszAppID),
            .heartbeat = monitor::MakeHeartbeat(),
        };
        Connect();
        return true;
    });
    if (!bStarted) Stop();
    return bStarted;
}

bool MonitorAgent::Acquire() {
    const auto query = [this](const IID& iid, auto& pInterface) {
        return SUCCEEDED(m_pFramework->QueryInterface(iid, pInterface.ReceiveVoid()));
    };
    if (!Require(query(IID_IWNetwork, m_pNetwork), "QueryInterface IWNetwork Component") ||
        !Require(query(IID_ISessionManager2, m_pSessionManager),
                 "QueryInterface ISessionManager2 Component") ||
        !Require(query(IID_IPvTimerManager, m_pTimerManager),
                 "QueryInterface ITimerManager Component")) {
        return false;
    }
    m_pTimerManager->MallocTimer(m_pTimer);
    m_pSendBuffer.reset(new (std::nothrow) monitor::FrameBuffer);
    m_pReader.reset(new (std::nothrow) monitor::FrameReader);
    return Require(m_pTimer != nullptr, "MallocTimer") &&
           Require(m_pSendBuffer != nullptr, "new m_sendbuff") &&
           Require(m_pReader != nullptr, "new m_recvbuff") && Require(StartThread(), "StartThread");
}

BOOL MonitorAgent::Stop() {
    WAutoLock runLock(&m_runLock);
    if (IsRunning()) {
        // First, so that a thread that is kept busy by its server lets go of the lock.
        SignalStop();
        WAutoLock lock(&m_lock);
        LogOut();
        SetState(State::kIdle);
    }
    // Without m_lock, for which the thread may be waiting.
    StopThread();

    WAutoLock lock(&m_lock);
    m_pTimer.reset();
    m_pNetwork.Reset();
    m_pSessionManager.Reset();
    m_pTimerManager.Reset();
    m_pSendBuffer.reset();
    m_pReader.reset();
    m_texts = {};
    return TRUE;
}

BOOL MonitorAgent::Report(const char* pszPayload, const char* pszService) {
    // A first look without the lock, which a connect holds while it waits for names and pings.
    if (!pszPayload || !pszService || m_state != State::kLoggedIn) return FALSE;
    // Spares encoding a payload of any size that cannot fit.
    if (strnlen(pszPayload, monitor::kMaxTextSize) == monitor::kMaxTextSize) return FALSE;
    return VIDIZAVO::UnlessOutOfMemory(false, [&] {
        const monitor::Message report = monitor::MakeReport(pszPayload, pszService);
        WAutoLock lock(&m_lock);
        return m_state == State::kLoggedIn && Send(report) == WNET_OK;
    });
}

DWORD MonitorAgent::ThreadProc() {
    RunMessageLoop(kMessageWaitMs, [this](const MSG& msg) {
        if (msg.message == kMsgTimer) OnTimer();
        if (msg.message != kMsgNetwork) return;
        while (!IsStopRequested() && HandleNextEvent(static_cast<uint32_t>(msg.lParam))) {
        }
    });
    return 0;
}

void MonitorAgent::OnTimer() {
    WAutoLock lock(&m_lock);
    // A running timer was restarted after this expiry had been posted.
    if (m_state == State::kIdle || m_pTimer->IsRunning()) return;
    if (m_state == State::kLoggedIn) {
        Heartbeat();
    } else if (m_state == State::kDisconnected) {
        Connect();
    } else {
        LogOut();
    }
}

bool MonitorAgent::HandleNextEvent(uint32_t dwSock) {
    WAutoLock lock(&m_lock);
    // An id that we have closed may be somebody else's by now, and so would its events be.
    if (dwSock != m_dwSock) return false;
    const VIDIZAVO::NetEventPtr event(m_pNetwork->PopupTcpMsg(dwSock, 0), {m_pNetwork.Get()});
    if (!event) return false;
    switch (event->nEventType) {
        case WNET_EVENT_TCP_CONNECTED:
            OnConnected();
            break;
        case WNET_EVENT_TCP_CONNECT_FAILED:
        case WNET_EVENT_TCP_CLOSED:
            SetState(State::kDisconnected);
            break;
        case WNET_EVENT_TCP_DATA:
            OnData(VIDIZAVO::DataOf(*event));
            break;
        default:
            break;
    }
    return true;
}

void MonitorAgent::Connect() {
    CloseSock();
    ServerAddr* pList = nullptr;
    const uint32_t dwCount =
        m_pSessionManager->GetServerAddrList(m_texts.addrLink.c_str(), ADDR_TYPE_TCP, 0, 0, &pList);
    if (dwCount > 0 && !IsStopRequested()) {
        OpenSock(pList->dwIP, pList->wPort, State::kConnectingToDispatcher);
    } else {
        SetState(State::kDisconnected);
    }
    m_pSessionManager->FreeServerAddrList(pList);
}

void MonitorAgent::OpenSock(uint32_t dwIP, uint16_t wPort, State connecting) {
    NotifyInfo notify;
    GetMsgNotify(&notify, kMsgNetwork);
    m_dwSock = m_pNetwork->CreateTcpSock(dwIP, wPort, 0, &notify, 0);
    SetState(m_dwSock != 0 ? connecting : State::kDisconnected);
}

void MonitorAgent::CloseSock() {
    if (m_dwSock == 0) return;
    m_pNetwork->CloseTcpSock(m_dwSock);
    m_dwSock = 0;
    m_pReader->Reset();
}

void MonitorAgent::SetState(State state) {
    m_state = state;
    if (state == State::kIdle) {
        m_pTimer->Stop();
        return;
    }
    const PvTimerNotify notify{NOTIFY_MODE_THREAD_MESSAGE, GetThreadID(), kMsgTimer};
    m_pTimer->Start(FALSE, state == State::kLoggedIn ? kHeartbeatIntervalMs : kStepTimeoutMs,
                    &notify);
}

void MonitorAgent::OnConnected() {
    if (m_state == State::kConnectingToDispatcher) {
        SetState(State::kAddressRequested);
        Send(m_texts.addressRequest);
    } else if (m_state == State::kConnectingToServer) {
        SetState(State::kLoginSent);
        Send(m_texts.login);
    }
}

void MonitorAgent::OnData(std::span<const uint8_t> data) {
    while (const std::optional<monitor::Frame> frame = m_pReader->Next(data)) {
        if (frame->type != monitor::MessageType::kAnswer) continue;
        const auto parse = [&] { return monitor::ParseAnswer(frame->text); };
        if (!OnAnswer(VIDIZAVO::UnlessOutOfMemory(monitor::Answer{}, parse))) return;
    }
    if (m_pReader->IsBroken()) LogOut();
}

bool MonitorAgent::OnAnswer(const monitor::Answer& answer) {
    if (answer.action == Action::kHeartbeat) {
        m_dwLastAnswerTime = timeGetTime();
    } else if (answer.bRefused) {
        LogOut();
        return false;
    } else if (answer.action == Action::kAddress) {
        CloseSock();
        OpenSock(answer.dwIP, answer.wPort, State::kConnectingToServer);
        return false;
    } else if (answer.action == Action::kLogin && HasSentLogin()) {
        m_dwLastAnswerTime = timeGetTime();
        SetState(State::kLoggedIn);
    }
    return true;
}

void MonitorAgent::Heartbeat() {
    if (timeGetTime() - m_dwLastAnswerTime > kSilenceLimitMs) {
        LogOut();
        return;
    }
    SetState(State::kLoggedIn);
    Send(m_texts.heartbeat);
}

void MonitorAgent::LogOut() {
    const bool bLoginSent = HasSentLogin();
    SetState(State::kDisconnected);
    if (bLoginSent) SendLogout();
    CloseSock();
}

// The close drops what is still in the network's queue. With no room in that queue the logout is
// refused until the reports before it have left; a server that reads nothing is given up on.
void MonitorAgent::SendLogout() {
    const uint32_t dwNoRoom = 0;
    uint32_t dwLength = sizeof(dwNoRoom);
    m_pNetwork->SetSockOpt(m_dwSock, WNET_OPT_SEND_QUEUE_MAX, &dwNoRoom, &dwLength);
    for (int i = 0; i < kDrainRounds && Send(m_texts.logout) == WNET_ERR_BUFFER_FULL; ++i) {
        Sleep(kDrainRoundMs);
    }
}

uint32_t MonitorAgent::Send(const monitor::Message& message) {
    const std::span frame = monitor::WriteFrame(message, *m_pSendBuffer);
    if (frame.empty()) return WNET_ERR_PARAM;
    return m_pNetwork->SendTcpData(m_dwSock, frame.data(), static_cast<uint32_t>(frame.size()));
}
