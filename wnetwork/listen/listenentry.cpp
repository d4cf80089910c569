#include "wnetwork/listen/listenentry.h"

#include <utility>

#include "baselib/netutil.h"
#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {
namespace {

constexpr uint32_t kIdleAfterMs = 30000;
constexpr uint32_t kStarvedRestMs = 100;

// A flood on one listen must leave time for the others and for confirmations. The last accept of a
// pass re-arms the event, so the rest follows in the next round.
constexpr int kMaxAcceptsPerPass = 64;

// While an announcement is queued, a reserved word holds the serial of its connection.
uint32_t& SerialOf(WNET_EVENT& event) {
    return event.dwReserved[0];
}

bool IsShortage(int nError) {
    return nError == WSAEMFILE || nError == WSAENOBUFS;
}

// Errors that concern only the connection that was next in line. Wine answers WSAENOTCONN for
// one that was reset.
bool IsLostConnection(int nError) {
    return nError == WSAECONNABORTED || nError == WSAECONNRESET || nError == WSAENOTCONN ||
           nError == WSAEHOSTUNREACH || nError == WSAENETUNREACH || nError == WSAEINTR;
}

}  // namespace

bool ListenEntry::Open(uint32_t dwId, Endpoint local, const NotifyInfo& notify) {
    if (const char* pszStep = OpenSocket(local)) {
        const int nError = platform::LastSocketError();
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,%s failed,error = %d.\n",
                 VIDIZAVO::IPToString(local.dwIP).c_str(), local.wPort, pszStep, nError);
        m_sock.Reset();
        return false;
    }
    m_dwId = dwId;
    m_notify = notify;
    m_local = local;
    m_dwAcceptTimeoutMs = kDefaultAcceptTimeoutMs;
    m_dwLastAcceptTime = timeGetTime();
    m_bStarved = m_bEventInDoubt = m_bFailed = m_bFailureNotified = false;
    m_queue.Open();
    WNET_LOG("AddListen Success,local ip = %s,port = %d,socket = %d, dwInsert = %d.\n",
             VIDIZAVO::IPToString(local.dwIP).c_str(), local.wPort, static_cast<int>(m_sock.Get()),
             dwId - 1);
    return true;
}

const char* ListenEntry::OpenSocket(Endpoint local) {
    m_sock.Reset(platform::OpenSocket(platform::SocketType::kTcp));
    const platform::Socket sock = m_sock.Get();
    if (!m_sock) return "socket";
    if (!platform::Bind(sock, local)) return "bind";
    if (!platform::Listen(sock)) return "listen";
    if (!platform::SetNonBlocking(sock, true)) return "ioctlsocket";
    if (!platform::EventSelect(sock, GetEvent(), FD_ACCEPT | FD_CLOSE)) return "WSAEventSelect";
    return nullptr;
}

void ListenEntry::Close(IListenCallback& callback) {
    platform::EventSelect(m_sock.Get(), GetEvent(), 0);
    m_sock.Reset();
    m_event.Reset();
    m_queue.Close([&callback](WNET_EVENT* pEvent) {
        const EventPtr event(pEvent);
        if (event->nEventType != WNET_EVENT_TCP_ACCEPT) return;
        callback.OnAcceptResult(event->dwSock, FALSE, SerialOf(*event));
    });
}

bool ListenEntry::IsAccepting(uint32_t dwNow) const {
    const bool bResting = m_bStarved && dwNow - m_dwLastAcceptTime < kStarvedRestMs;
    return IsInUse() && !m_bFailed && !bResting;
}

bool ListenEntry::NeedsPoll(uint32_t dwNow) const {
    return IsAccepting(dwNow) &&
           (m_bStarved || m_bEventInDoubt || dwNow - m_dwLastAcceptTime > kIdleAfterMs);
}

void ListenEntry::Serve(const OnConnection& onConnection) {
    if (!IsInUse()) return;
    const auto events = platform::EnumNetworkEvents(m_sock.Get(), GetEvent());
    bool bHealthy = events && (events->nEvents & FD_CLOSE) == 0;
    if (events && (events->nEvents & FD_ACCEPT) != 0) {
        m_bEventInDoubt = true;
        bHealthy &= events->nAcceptError == 0 && AcceptWaiting(onConnection, true);
    }
    if (!bHealthy) ReportFailure();
}

void ListenEntry::Poll(const OnConnection& onConnection) {
    // A look after a shortage or after an event without a connection is repeated in every round
    // until a connection comes; only the look at a quiet listen stands for an event.
    const bool bTold = !m_bStarved && !m_bEventInDoubt;
    m_dwLastAcceptTime = timeGetTime();
    if (!AcceptWaiting(onConnection, bTold)) ReportFailure();
}

void ListenEntry::ReportFullQueue() {
    if (!m_queue.IsFull()) return;
    WNET_LOG("Accept MsgQueue IsFull().\n");
    Notify(m_dwId, WNET_EVENT_TCP_ACCEPT);
}

bool ListenEntry::AcceptWaiting(const OnConnection& onConnection, bool bTold) {
    // A repeated look tells of the full queue only when it finds a connection, so that a listen
    // that waits for one does not log and nudge the owner many times a second.
    bool bFullReported = bTold;
    if (bTold) ReportFullQueue();
    AcceptRecord record;
    record.notify = m_notify;
    record.local = m_local;
    record.dwAcceptTime = timeGetTime();
    record.dwTimeoutMs = m_dwAcceptTimeoutMs;
    record.dwListen = m_dwId;

    m_bStarved = false;
    for (int i = 0; i < kMaxAcceptsPerPass; ++i) {
        record.sock = platform::Accept(m_sock.Get(), &record.remote);
        if (record.sock != platform::kInvalidSocket) {
            if (!std::exchange(bFullReported, true)) ReportFullQueue();
            m_dwLastAcceptTime = record.dwAcceptTime;
            m_bEventInDoubt = false;
            onConnection(platform::UniqueSocket(record.sock), record);
            continue;
        }
        const int nError = platform::LastSocketError();
        if (IsLostConnection(nError)) continue;
        m_bStarved = IsShortage(nError);
        if (m_bStarved) m_dwLastAcceptTime = timeGetTime();
        return m_bStarved || nError == WSAEWOULDBLOCK;
    }
    return true;
}

void ListenEntry::RepeatFailure() {
    if (IsInUse() && m_bFailed && !m_bFailureNotified) ReportFailure();
}

void ListenEntry::ReportFailure() {
    // Also when there is no room for the report: it is then made by RepeatFailure.
    m_bFailed = true;
    if (m_queue.IsFull()) return;
    EventPtr event =
        MakeEvent(WNET_EVENT_LISTEN_ERROR, static_cast<uint32_t>(m_sock.Get()), m_local);
    if (!event) return;
    Push(std::move(event));
    m_bFailureNotified = Notify(m_dwId, WNET_EVENT_LISTEN_ERROR);
}

void ListenEntry::QueueAnnouncement(uint32_t dwSock, const AcceptRecord& record) {
    EventPtr event = MakeEvent(WNET_EVENT_TCP_ACCEPT, dwSock, record.local, record.remote);
    if (!event) return;
    SerialOf(*event) = record.dwSerial;
    Push(std::move(event));
}

void ListenEntry::Push(EventPtr event) {
    WNET_EVENT* pEvent = event.release();
    if (!m_queue.PushMsg(pEvent)) event.reset(pEvent);
}

bool ListenEntry::Notify(uint32_t dwId, uint32_t nEventType) const {
    return WNET_Notify(dwId, nEventType, &m_notify) != FALSE;
}

EventPtr ListenEntry::Pop() {
    EventPtr event(m_queue.PopMsg());
    if (event) SerialOf(*event) = 0;
    return event;
}

}  // namespace WNET_NETWORK
