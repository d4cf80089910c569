/*
 * Turns fuzz steps into direct calls on one CWSessionManager over a fake framework, playing
 * application, network and timers. Manager and framework sit in Shared and outlast each driver, so
 * the destructor has to check them and put them back for the next run. The manager reports to the
 * static OnNotify, which only records accepted sessions and requests to resume; TakeEvents and
 * Resume act on those later. m_lastChange holds the sessions that the application has open, with
 * what CheckOrder needs to judge the next event. Shared points to a single driver, so two must not
 * be alive together.
 */
#include "tests/fuzz/managerdriver.h"

#include <numeric>

#include "sessionmanager/connect/serverselector.h"
#include "sessionmanager/threadmessages.h"

using fuzz::ByteView;

namespace {

constexpr uint32_t kFillingSumDivisor = 32;
// Twice what a queue holds, so that an input with fillers can push a session's queue past its
// limit even while some events are being taken.
constexpr uint32_t kMaxFillers = 2 * SessionEventQueue::kCapacity;
constexpr RawAppInfo kRawApp = {{'r', 'a', 'w'}, 3, FALSE, FALSE, TRUE};

}  // namespace

struct SessionManagerDriver::Shared {
    Shared() {
        const NotifyInfo notify = {NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify)};
        SessionThreads threads{};
        threads.tcp = notify;
        FUZZ_CHECK(manager.StartWithoutThreads(&framework, TRUE, threads) == S_OK);
        // The id is passed as the security type too, so the bound is inclusive and each type gets
        // its application.
        for (uint16_t wAppID = 0; wAppID <= SESSION_SECURITY_SM4_ECB; ++wAppID) {
            FUZZ_CHECK(manager.RegisterApplication(wAppID, &notify, wAppID) == S_OK);
        }
        // The destructor drains raw events under kFirstRawAppID, so the registration has to yield
        // that very id.
        FUZZ_CHECK(manager.RegisterRawApplication(&kRawApp, &notify) == kFirstRawAppID);
    }

    fuzz::FakeFramework framework;
    CWSessionManager manager{&framework};
    SessionManagerDriver* pDriver = nullptr;
};

SessionManagerDriver::Shared& SessionManagerDriver::GetShared() {
    // Never ended: the session keys that its end would unload may have gone by then.
    static Shared* const pShared = new Shared;
    return *pShared;
}

SessionManagerDriver::SessionManagerDriver(ByteView wholeInput, DataHandler onData)
    : m_shared(GetShared()), m_manager(m_shared.manager), m_onData(std::move(onData)) {
    // Set before the first call on the manager, since OnNotify reaches the driver through this
    // pointer.
    m_shared.pDriver = this;
    m_manager.DropSessions();
    // An empty input adds up to 0 and so has fillers too, as do the bytes 30 and 2; 30 and 3 leave
    // a remainder of 1 and have none.
    if (std::accumulate(wholeInput.begin(), wholeInput.end(), 0u) % kFillingSumDivisor == 0) {
        m_dwFillersLeft = kMaxFillers;
    }
}

// The order matters: sessions go first, then the raw events still queued are freed, and only then
// can the counts of live events and buffers be required to be zero. The resets come last, as
// sockets, timers and a pending refusal would otherwise leak into the next run.
SessionManagerDriver::~SessionManagerDriver() {
    m_manager.DropSessions();
    while (WNET_EVENT* pEvent = m_manager.GetRawEvent(kFirstRawAppID)) {
        m_manager.FreeRawEvent(kFirstRawAppID, pEvent);
    }

    fuzz::FakeFramework& framework = m_shared.framework;
    for (uint32_t dwSock = WNET_FIRST_TCP_SOCK; dwSock < Network().EndSock(); ++dwSock) {
        FUZZ_CHECK(!Network().IsOpen(dwSock));
    }
    FUZZ_CHECK(Network().LiveCount() == 0 && framework.allocator.LiveCount() == 0);
    Network().ForgetSocks();
    framework.allocator.FailIn(0);
    framework.timers.timers.clear();
}

BOOL SessionManagerDriver::OnNotify(uintptr_t message, uint32_t nEventType, uint32_t dwSessionID,
                                    uint32_t, uintptr_t) {
    SessionManagerDriver& driver = *GetShared().pDriver;
    const auto wSessionID = static_cast<uint16_t>(dwSessionID);
    if (message == kMsgResumeSession) {
        driver.m_toResume.push_back(wSessionID);
    } else if (nEventType == SESSION_EVENT_ACCEPTED) {
        // The 0 stands for a session whose ACCEPTED event has been announced but not yet taken. A
        // failed emplace means that an id was given out again while the application still had it
        // open.
        FUZZ_CHECK(driver.m_lastChange.emplace(wSessionID, 0).second);
    }
    return TRUE;
}

fuzz::FakeNetwork& SessionManagerDriver::Network() {
    return m_shared.framework.network;
}

void SessionManagerDriver::DeliverTcp(uint32_t nEventType, uint32_t dwSock, ByteView data) {
    if (!Network().IsOpen(dwSock)) return;
    NetEventPtr event(Network().MakeEvent(nEventType, dwSock, data), {&Network()});
    // Marked before the manager hears of it, and with |= so that later data on the same socket
    // does not clear the mark.
    Network().Sock(dwSock).bEnded |= nEventType == WNET_EVENT_TCP_CLOSED;
    event->dwUserData = Network().Sock(dwSock).dwUserData;
    m_manager.OnTcpRecvComplete(dwSock, event);
}

void SessionManagerDriver::DeliverUdp(uint32_t dwSock, uint16_t wRemotePort, ByteView data) {
    NetEventPtr event(Network().MakeEvent(WNET_EVENT_UDP_DATA, dwSock, data), {&Network()});
    event->wRemotePort = wRemotePort;
    m_manager.OnUdpRecvComplete(dwSock, event);
}

void SessionManagerDriver::SetFull(uint32_t dwSock, bool bFull) {
    // Only the change from full to having room reports a completed send. Clearing a socket that
    // was not full does nothing, and 0 stands for no socket.
    if (dwSock != 0 && std::exchange(Network().Sock(dwSock).bFull, bFull) && !bFull) {
        DeliverTcp(WNET_EVENT_TCP_SEND_COMPLETE, dwSock);
    }
}

bool SessionManagerDriver::Send(uint16_t wSessionID, ByteView message) {
    const auto dwLength = static_cast<uint32_t>(message.size());
    return m_manager.SendSessionBuffer(wSessionID, message.data(), dwLength) == S_OK;
}

void SessionManagerDriver::Step(uint8_t bStep, uint8_t bArgument) {
    switch (bStep) {
        case 't':
            // Small arguments count singly and large ones in eights: 127 takes 127 events, 128
            // takes 8 and 255 takes 1024.
            return TakeEvents(bArgument < 128 ? bArgument : 8 * (bArgument - 127));
        case 'f':
            return Fill(4 * bArgument);
        case 'w':
            return Resume();
        case 'k':
            return Expire(bArgument);
        case 'o':
            return m_shared.framework.allocator.FailIn(bArgument);
        case 'z':
            return Close(bArgument);
        default:
            return;
    }
}

void SessionManagerDriver::CatchUp() {
    m_shared.framework.allocator.FailIn(0);
    // Resuming a session can bring new events, and taking events can bring new requests to resume,
    // so the two alternate until a round of taking leaves no request.
    for (TakeEvents(UINT32_MAX); !m_toResume.empty(); TakeEvents(UINT32_MAX)) {
        Resume();
    }
}

bool SessionManagerDriver::WillRunOutOfMemory() const {
    return m_shared.framework.allocator.WillFail();
}

void SessionManagerDriver::TakeEvents(uint32_t dwCount) {
    for (const auto& [wSessionID, nLastChange] : m_lastChange) {
        for (uint32_t i = 0; i < dwCount; ++i) {
            SESSION_EVENT2* pEvent = m_manager.GetSessionEvent(wSessionID);
            if (!pEvent) break;
            // Also keeps CheckOrder from adding an entry to the map that this loop walks, since it
            // looks the event's id up with operator[].
            FUZZ_CHECK(pEvent->wSessionID == wSessionID);
            CheckOrder(*pEvent);
            if (pEvent->nEventType == SESSION_EVENT_DATA) {
                // The handler sees the event's own memory, so it has to run before the event is
                // freed.
                m_onData({pEvent->pData, pEvent->dwDataLen});
            }
            m_manager.FreeSessionEvent(wSessionID, pEvent);
        }
    }
}

// ACCEPTED comes first and once, nothing follows CLOSED, and RECONNECTED comes just when the last
// noted event was DISCONNECTED. So DISCONNECTED followed by DATA fails, while DISCONNECTED
// followed by CLOSED passes.
void SessionManagerDriver::CheckOrder(const SESSION_EVENT2& event) {
    uint32_t& nLast = m_lastChange[event.wSessionID];
    const uint32_t nType = event.nEventType;
    FUZZ_CHECK(nLast != SESSION_EVENT_CLOSED);
    FUZZ_CHECK((nLast == 0) == (nType == SESSION_EVENT_ACCEPTED));
    // Not noted, so that DISCONNECTED, WRITABLE, RECONNECTED still counts as a reconnection
    // straight after the loss.
    if (nType == SESSION_EVENT_WRITABLE) return;
    if (nType != SESSION_EVENT_CLOSED) {
        FUZZ_CHECK((nLast == SESSION_EVENT_DISCONNECTED) == (nType == SESSION_EVENT_RECONNECTED));
    }
    nLast = nType;
}

void SessionManagerDriver::Fill(uint32_t dwCount) {
    dwCount = std::min(dwCount, m_dwFillersLeft);
    // Charged before the session is looked at, so a fill that posts fewer events still uses up the
    // allowance.
    m_dwFillersLeft -= dwCount;
    m_manager.WithSession(1, [dwCount](CWSession& session) {
        SessionInfo info{};
        session.GetSessionInfo(&info);
        for (uint32_t i = 0; i < dwCount && info.dwState != SESSION_STATE_CLOSED; ++i) {
            // WRITABLE suits as a filler because CheckOrder lets it come anywhere between ACCEPTED
            // and CLOSED, and it leaves the noted state alone.
            session.PostEvent(SESSION_EVENT_WRITABLE);
        }
    });
}

void SessionManagerDriver::Resume() {
    // The list is moved out first, because a notification during the call may append to
    // m_toResume, which would upset a loop over it.
    for (const uint16_t wSessionID : std::exchange(m_toResume, {})) {
        m_manager.OnResumeSession(wSessionID);
    }
}

// Also one that has been stopped, as its message may have been on the way.
void SessionManagerDriver::Expire(uint32_t dwTimer) {
    const auto& timers = m_shared.framework.timers.timers;
    if (timers.empty()) return;
    fuzz::FakeTimers::Timer& timer = *timers[dwTimer % timers.size()];
    // A one-shot timer stops and a repeating one stays as it was. This precedes the call, so that
    // a restart made by the manager during it is kept.
    timer.bRunning &= timer.bRepeat;
    m_manager.OnSessionTimer(timer.wSessionID, timer.dwID);
}

void SessionManagerDriver::Close(uint16_t wSessionID) {
    // Only a session that the application has open can be closed. Its entry goes first, which ends
    // the taking of its events and lets the same id be accepted anew.
    if (m_lastChange.erase(wSessionID) == 0) return;
    m_manager.CloseSession(wSessionID);
}
