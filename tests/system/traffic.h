// Reliable sessions of a host with itself, which send numbered messages and check what arrives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/sessionhost.h"
#include "tests/system/messages.h"
#include "tests/system/scenario.h"

namespace test {

struct SessionEnd {
    // What the scenario decides.
    uint64_t nToSend = 0;  // in all
    bool bTakesEvents = true;

    // What has happened.
    uint64_t nSent = 0;
    uint64_t nReceived = 0;
    uint64_t nBytesReceived = 0;
    uint64_t nRefusals = 0;  // E_PENDING
    uint64_t nDisconnects = 0;
    uint64_t nReconnects = 0;
    uint64_t nCloses = 0;
    bool bBlocked = false;  // refused, and not yet told to try again

    uint16_t wID = 0;
    MessageSeries outgoing;
    const SessionEnd* pPeer = nullptr;
};

struct Conversation {
    SessionEnd client;
    SessionEnd server;
};

// It behaves as a strict application: it takes events only when notified and sends after E_PENDING
// only when told to, so a lost notification shows as a standstill. Whatever is wrong fails the
// test. For one thread; it must end before its host.
class Traffic {
public:
    using Condition = std::function<bool()>;
    using EndCondition = std::function<bool(const SessionEnd&)>;

    static constexpr uint32_t kHeartbeatTimeoutMs = 15000;

    // Listens on kSessionPort, with an application for each security type.
    Traffic(SessionHost& host, Trial& trial);
    ~Traffic();

    // Connects to a port that leads to kSessionPort, and throws when that fails. Successive
    // conversations take the security types in turn. Heartbeats are fast, since a reconnected
    // server waits for its client's next packet, but the time-outs are the usual ones.
    Conversation& Open(uint16_t wPort = kSessionPort, uint32_t dwLargest = MessageSeries::kLargest);

    // Takes the events that were notified and sends a little. False when there was nothing to do.
    bool Pump();
    // False, with the test failed, after a fault or when nothing moves any more.
    [[nodiscard]] bool RunUntil(const Condition& condition);
    [[nodiscard]] bool RunUntilAll(const EndCondition& condition);
    [[nodiscard]] bool RunUntilDelivered();
    // In real time.
    void RunFor(uint32_t dwMs);

    // Lets every end send that many more.
    void Offer(uint64_t nMessages);
    bool All(const EndCondition& condition) const;
    uint64_t Sum(uint64_t SessionEnd::*pCount) const;
    void ReportTotals() const;

private:
    static BOOL OnNotify(uintptr_t context, uint32_t dwCode, uint32_t dwId, uint32_t, uintptr_t);
    uint16_t AwaitAccepted();
    void Adopt(SessionEnd& end, uint16_t wID, const SessionEnd& peer, uint32_t dwLargest);
    bool PumpOrWait();
    bool TakeEvents(SessionEnd& end);
    void OnEvent(SessionEnd& end, const SESSION_EVENT2& event);
    bool Send(SessionEnd& end);
    void Fail(const SessionEnd& end, const std::string& fault);

    SessionHost& m_host;
    Trial& m_trial;
    const NotifyInfo m_target{NOTIFY_MODE_CALLBACK, reinterpret_cast<uintptr_t>(&OnNotify),
                              reinterpret_cast<uintptr_t>(this)};
    uint32_t m_dwListen = 0;
    std::list<Conversation> m_conversations;
    std::map<uint16_t, SessionEnd*> m_ends;
    std::set<uint16_t> m_due;  // notified, and not yet emptied
    bool m_bFailed = false;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::set<uint16_t> m_notified;  // Guarded by m_lock.
    uint16_t m_wAccepted = 0;       // Guarded by m_lock.
};

}  // namespace test
