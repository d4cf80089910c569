#include "benchmarks/sessionlink.h"

#include <algorithm>

namespace {

uint16_t NextNotifiedSession() {
    MSG msg;
    while (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_POSTMESSAGE);
    }
    return static_cast<uint16_t>(msg.lParam);
}

}  // namespace

SessionLink::SessionLink(Side side, Side frameworkMode) {
    // A thread has no message queue until it has looked into it.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);

    m_host.Start(frameworkMode == Side::kServer);
    m_pSessions = m_host.Query<ISessionManager>(IID_ISessionManager);
    if (side == Side::kClient) {
        Connect(1);
        return;
    }
    const HRESULT hr =
        m_pSessions->RegisterApplication(kEchoAppID, &m_notify, SESSION_SECURITY_NONE);
    Require(SUCCEEDED(hr) && m_pSessions->ListenTcp(0, kPort) != 0, "cannot listen");
}

SessionLink::~SessionLink() {
    FreeEvent();
}

std::vector<uint16_t> SessionLink::Connect(size_t nCount) {
    // Each has a thread while it connects.
    constexpr size_t kMostConnecting = 50;
    const std::string link = "TCP:127.0.0.1:" + std::to_string(kPort);
    std::vector<uint16_t> sessions;
    for (size_t nConnected = 0; nConnected < nCount; ++nConnected) {
        while (sessions.size() < std::min(nCount, nConnected + kMostConnecting)) {
            sessions.push_back(m_pSessions->CreateSession(link.c_str(), SESSION_TYPE_RELIABLE,
                                                          kEchoAppID, &m_notify));
            Require(sessions.back() != 0, "cannot create a session");
        }
        Await(SESSION_EVENT_CREATED);
    }
    return sessions;
}

void SessionLink::Send(Bytes message) {
    const auto dwLength = static_cast<uint32_t>(message.size());
    HRESULT hr = S_OK;
    while ((hr = m_pSessions->SendSessionBuffer(m_wCurrent, message.data(), dwLength)) ==
           E_PENDING) {
        Await(SESSION_EVENT_WRITABLE);
    }
    Require(SUCCEEDED(hr), "cannot send");
}

Link::Bytes SessionLink::Receive() {
    Await(SESSION_EVENT_DATA);
    return {m_pEvent->pData, m_pEvent->dwDataLen};
}

void SessionLink::Await(SessionEventType type) {
    do {
        FreeEvent();
        while (!(m_pEvent = m_pSessions->GetSessionEvent(m_wCurrent))) {
            m_wCurrent = NextNotifiedSession();
        }
        Require(m_pEvent->nEventType != SESSION_EVENT_CONNECT_FAILED, "cannot connect");
    } while (m_pEvent->nEventType != type);
}

void SessionLink::FreeEvent() {
    if (m_pEvent) m_pSessions->FreeSessionEvent(m_wCurrent, std::exchange(m_pEvent, nullptr));
}
