/*
 * Drives both ends of sessions that a host opens to itself and checks each message against the
 * series that its sender draws from. Notifications only record session ids under m_lock; the
 * thread that calls Pump moves them to m_due, takes the events and sends. Open must first connect
 * and adopt both ends, and Offer or the scenario must raise nToSend before anything is sent. The
 * first fault sets m_bFailed, which ends the run loops and makes later events be ignored.
 */
#include "tests/system/traffic.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint16_t kFirstAppID = 100;
// Types are numbered from 0, so the last one plus one is their count. Type n belongs to
// application kFirstAppID + n, here and in Open.
constexpr uint16_t kSecurityTypeCount = SESSION_SECURITY_SM4_ECB + 1;
// Bounds one end's turn in Pump, so that a long backlog does not keep the other ends from taking
// events.
constexpr int kSendsPerTurn = 32;
constexpr milliseconds kIdleWait(5);
constexpr milliseconds kStandstill(2 * kPatienceMs);

std::string Describe(const SessionEnd& end) {
    return "session " + std::to_string(end.wID) + " (sent " + std::to_string(end.nSent) + " of " +
           std::to_string(end.nToSend) + (end.bBlocked ? ", blocked" : "") + ", received " +
           std::to_string(end.nReceived) + " of " + std::to_string(end.pPeer->nSent) +
           ", disconnects " + std::to_string(end.nDisconnects) + ", reconnects " +
           std::to_string(end.nReconnects) + ", closes " + std::to_string(end.nCloses) + ")";
}

}  // namespace

Traffic::Traffic(SessionHost& host, Trial& trial)
    : m_host(host), m_trial(trial), m_dwListen(host->ListenTcp(0, kSessionPort, TRUE)) {
    EXPECT_NE(m_dwListen, 0U);
    for (uint16_t wType = 0; wType < kSecurityTypeCount; ++wType) {
        EXPECT_EQ(m_host->RegisterApplication(kFirstAppID + wType, &m_target, wType), S_OK);
    }
}

Traffic::~Traffic() {
    m_host->RemoveTcpListen(m_dwListen);
    for (uint16_t wType = 0; wType < kSecurityTypeCount; ++wType) {
        m_host->UnregisterApplication(kFirstAppID + wType);
    }
    for (const auto& [wID, pEnd] : m_ends)
        m_host->CloseSession(wID);
}

// Runs as the host's callback, with the Traffic object as its context. It takes no events itself.
// Several notifications for one session collapse into one entry of the set, which is why
// TakeEvents has to empty the session's queue.
BOOL Traffic::OnNotify(uintptr_t context, uint32_t dwCode, uint32_t dwId, uint32_t, uintptr_t) {
    auto* pThis = reinterpret_cast<Traffic*>(context);
    const std::lock_guard lock(pThis->m_lock);
    if (dwCode == SESSION_EVENT_ACCEPTED) pThis->m_wAccepted = static_cast<uint16_t>(dwId);
    pThis->m_notified.insert(static_cast<uint16_t>(dwId));
    pThis->m_wake.notify_one();
    return TRUE;
}

// The number of earlier conversations selects the type: the first gets type 0, and the one after
// kSecurityTypeCount conversations gets type 0 again. Only one accepted id is remembered at a
// time, so conversations must be opened one after another.
Conversation& Traffic::Open(uint16_t wPort, uint32_t dwLargest) {
    const auto wAppID =
        static_cast<uint16_t>(kFirstAppID + m_conversations.size() % kSecurityTypeCount);
    const uint16_t wClient = m_host->CreateSession(LinkTo("TCP", wPort).c_str(),
                                                   SESSION_TYPE_RELIABLE, wAppID, &m_target);
    if (m_host.NextEventType(wClient) != SESSION_EVENT_CREATED) {
        // The session is not in m_ends yet, so the destructor would not close it.
        m_host->CloseSession(wClient);
        throw std::runtime_error("A session did not connect");
    }
    // A list keeps its elements in place as it grows. m_ends and pPeer hold pointers into it.
    Conversation& talk = m_conversations.emplace_back();
    // The client is adopted before the wait for the server, so that the destructor closes it if
    // that wait throws.
    Adopt(talk.client, wClient, talk.server, dwLargest);
    Adopt(talk.server, AwaitAccepted(), talk.client, dwLargest);
    return talk;
}

uint16_t Traffic::AwaitAccepted() {
    std::unique_lock lock(m_lock);
    // The condition is tested before the first wait, so an accept that was notified earlier is not
    // missed. Zero means that none is waiting.
    if (!m_wake.wait_for(lock, milliseconds(kPatienceMs), [&] { return m_wAccepted != 0; })) {
        throw std::runtime_error("A session was not accepted");
    }
    // Back to zero, or the next Open would take this id for its own.
    return std::exchange(m_wAccepted, 0);
}

void Traffic::Adopt(SessionEnd& end, uint16_t wID, const SessionEnd& peer, uint32_t dwLargest) {
    end.wID = wID;
    // Each direction has a seed of its own. The receiver checks against this same series through
    // its pPeer.
    end.outgoing = MessageSeries(m_trial.NewSeed(), dwLargest);
    end.pPeer = &peer;
    m_ends[wID] = &end;
    m_host.SetOption(wID, SESSION_OPT_FIRST_RECV_CHECK, 0);
    m_host.SetOption(wID, SESSION_OPT_FAST_TIMERS, 1);
    m_host.SetOption(wID, SESSION_OPT_HEARTBEAT_TIMEOUT, kHeartbeatTimeoutMs);
}

bool Traffic::Pump() {
    {
        const std::lock_guard lock(m_lock);
        // Taken under the lock in one step, so that the callback is not held up while events are
        // handled.
        m_due.merge(std::exchange(m_notified, {}));
    }
    bool bMoved = false;
    for (const auto& [wID, pEnd] : m_ends) {
        // The id is erased only if the end takes events; otherwise it stays due until the scenario
        // turns bTakesEvents on again. A notification that comes during TakeEvents goes to
        // m_notified and brings another look in the next Pump.
        if (pEnd->bTakesEvents && m_due.erase(wID) != 0) bMoved |= TakeEvents(*pEnd);
        bMoved |= Send(*pEnd);
    }
    return bMoved;
}

bool Traffic::PumpOrWait() {
    if (Pump()) return true;
    std::unique_lock lock(m_lock);
    // A notification cuts the wait short, but its events are left to the next call, so the result
    // is false all the same.
    m_wake.wait_for(lock, kIdleWait, [&] { return !m_notified.empty(); });
    return false;
}

bool Traffic::TakeEvents(SessionEnd& end) {
    bool bAny = false;
    while (const SessionEvent pEvent = m_host.TakeEvent(end.wID)) {
        OnEvent(end, *pEvent);
        bAny = true;
    }
    return bAny;
}

void Traffic::OnEvent(SessionEnd& end, const SESSION_EVENT2& event) {
    if (m_bFailed) return;
    // Tested before the switch counts a close, so the first close passes and a second one is a
    // fault.
    if (end.nCloses != 0) Fail(end, "an event follows the end");
    switch (event.nEventType) {
        case SESSION_EVENT_DATA: {
            // nReceived is the number of the message due next, counted from 0 as in Send.
            const std::string fault = end.pPeer->outgoing.Check(
                end.nReceived, {reinterpret_cast<const char*>(event.pData), event.dwDataLen});
            if (!fault.empty()) Fail(end, fault);
            ++end.nReceived;
            end.nBytesReceived += event.dwDataLen;
            break;
        }
        case SESSION_EVENT_WRITABLE:
            end.bBlocked = false;
            break;
        case SESSION_EVENT_DISCONNECTED:
            // Equal counts mean connected. From 1 and 1, a disconnect compares 1 with 1 and leaves
            // 2 and 1; another one then compares 2 with 1 and fails. A reconnect must make the
            // counts equal again.
            if (end.nDisconnects++ != end.nReconnects) Fail(end, "disconnected twice");
            break;
        case SESSION_EVENT_RECONNECTED:
            if (++end.nReconnects != end.nDisconnects) Fail(end, "reconnected while connected");
            break;
        case SESSION_EVENT_CLOSED:
            ++end.nCloses;
            break;
        default:
            break;
    }
}

bool Traffic::Send(SessionEnd& end) {
    if (end.bBlocked || end.nCloses != 0) return false;
    const uint64_t nBefore = end.nSent;
    for (int i = 0; i < kSendsPerTurn && end.nSent < end.nToSend; ++i) {
        // nSent grows only after S_OK, so a refused message is offered again under the same
        // number.
        const HRESULT hr = m_host.Send(end.wID, end.outgoing.At(end.nSent));
        if (hr != S_OK) {
            // E_FAIL comes from a session that has ended, as its events will tell.
            if (hr != E_PENDING && hr != E_FAIL) Fail(end, "a send gave " + std::to_string(hr));
            if (hr == E_PENDING) ++end.nRefusals;
            // Set after E_FAIL too, though that is not counted as a refusal. Only a writable event
            // clears it.
            end.bBlocked = true;
            break;
        }
        ++end.nSent;
    }
    return end.nSent != nBefore;
}

void Traffic::Fail(const SessionEnd& end, const std::string& fault) {
    ADD_FAILURE() << Describe(end) << ": " << fault;
    m_bFailed = true;
}

// The standstill is measured from the last pump that did something, so a long run is fine while it
// progresses. After an earlier fault this returns false without pumping.
bool Traffic::RunUntil(const Condition& condition) {
    for (auto lastMove = Clock::now(); !m_bFailed && !condition();) {
        if (PumpOrWait()) {
            lastMove = Clock::now();
        } else if (Clock::now() - lastMove > kStandstill) {
            std::string states;
            for (const auto& [wID, pEnd] : m_ends)
                states += '\n' + Describe(*pEnd);
            ADD_FAILURE() << "Nothing moves any more:" << states;
            m_bFailed = true;
        }
    }
    return !m_bFailed;
}

bool Traffic::RunUntilAll(const EndCondition& condition) {
    return RunUntil([&] { return All(condition); });
}

bool Traffic::RunUntilDelivered() {
    return RunUntilAll([this](const SessionEnd& end) {
        if (end.nCloses != 0) Fail(end, "it has ended");
        // An end that has closed counts as done, so that the search goes on to the others; the
        // fault makes RunUntil return false.
        return end.nCloses != 0 || end.nReceived == end.pPeer->nToSend;
    });
}

// Unlike RunUntil, this does not treat a lack of movement as a fault.
void Traffic::RunFor(uint32_t dwMs) {
    const auto end = Clock::now() + milliseconds(dwMs);
    while (!m_bFailed && Clock::now() < end)
        PumpOrWait();
}

void Traffic::Offer(uint64_t nMessages) {
    for (const auto& [wID, pEnd] : m_ends)
        pEnd->nToSend += nMessages;
}

bool Traffic::All(const EndCondition& condition) const {
    return std::ranges::all_of(m_ends, [&](const auto& entry) { return condition(*entry.second); });
}

// The pointer to member picks the counter, which is added up over both ends of each conversation.
uint64_t Traffic::Sum(uint64_t SessionEnd::*pCount) const {
    uint64_t nSum = 0;
    for (const auto& [wID, pEnd] : m_ends)
        nSum += pEnd->*pCount;
    return nSum;
}

void Traffic::ReportTotals() const {
    // Counts conversations, while the sums below cover both ends: one conversation with 100
    // messages each way reports 1 session and 200 messages sent.
    m_trial.Report("sessions", m_conversations.size());
    m_trial.Report("messages sent", Sum(&SessionEnd::nSent));
    m_trial.Report("messages received", Sum(&SessionEnd::nReceived));
    m_trial.Report("bytes received", Sum(&SessionEnd::nBytesReceived));
    m_trial.Report("sends refused", Sum(&SessionEnd::nRefusals));
    m_trial.Report("disconnected events", Sum(&SessionEnd::nDisconnects));
    m_trial.Report("reconnected events", Sum(&SessionEnd::nReconnects));
    m_trial.Report("closed events", Sum(&SessionEnd::nCloses));
}

}  // namespace test
