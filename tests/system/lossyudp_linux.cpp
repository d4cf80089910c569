// UDP sessions connect and stay up while one datagram in ten is lost.
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sessionclock.h"
#include "tests/support/sessionpeer.h"
#include "tests/system/messages.h"
#include "tests/system/packetfilter.h"
#include "tests/system/scenario.h"

namespace test {
namespace {

constexpr uint32_t kLossCycle = 1000;
constexpr uint32_t kLostPerCycle = 100;
constexpr uint32_t kLargestMessage = 1424;
constexpr uint16_t kSecurityTypeCount = SESSION_SECURITY_SM4_ECB + 1;

std::string ChooseLosses(Trial& trial) {
    std::set<uint32_t> places;
    while (places.size() < kLostPerCycle)
        places.insert(trial.Between(0, kLossCycle - 1));
    std::string match = "meta l4proto udp numgen inc mod " + std::to_string(kLossCycle) + " {";
    for (const uint32_t dwPlace : places)
        match += std::to_string(dwPlace) + ',';
    return match + '}';
}

// Keeps the test clock from running away from the thread that sends the heartbeats, which would
// look like silence. It has a TCP session whose heartbeats come more often than the clock steps.
class HeartbeatWitness {
public:
    explicit HeartbeatWitness(SessionHost& host) : m_peer(PeerConnection::To(kSessionPort)) {
        const uint16_t wID = HandshakeAsClient(m_peer, kAppID);
        EXPECT_EQ(host.NextAccepted(), wID);
        host.SetOption(wID, SESSION_OPT_FIRST_RECV_CHECK, 0);
        host.SetOption(wID, SESSION_OPT_FAST_TIMERS, 1);
        host.SetOption(wID, SESSION_OPT_HEARTBEAT_TIMEOUT, UINT32_MAX);
        AdvanceUntil(host, kPatienceMs, [&] { return m_peer.IsReadable(); });
    }

    void Step(SessionHost& host) {
        while (m_peer.IsReadable() && !ReadPacket(m_peer, wire::kSkipNothing).empty()) {
        }
        Advance(host, kClockStepMs);
        EXPECT_TRUE(m_peer.IsReadable(kPatienceMs));
    }

private:
    PeerConnection m_peer;
};

class EchoingSessions {
public:
    EchoingSessions(SessionHost& host, Trial& trial)
        : m_host(host), m_series(trial.NewSeed(), kLargestMessage) {
        for (int i = trial.Form(8, 64); i > 0; --i) {
            m_clients.push_back(host.Create(LinkTo("UDP"), SESSION_TYPE_UNSEQUENCED,
                                            kAppID + i % kSecurityTypeCount));
        }
        for (const uint16_t wID : m_clients) {
            EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_CREATED);
        }
    }

    size_t Count() const { return m_clients.size(); }
    uint64_t Sent() const { return m_nSent; }

    // Every client repeats the next message until it has come back.
    [[nodiscard]] bool Exchange() {
        m_messages.insert(m_series.At(++m_nNumber));
        std::set<uint16_t> waiting(m_clients.begin(), m_clients.end());
        return WaitUntil([&] {
            for (const uint32_t dwID : m_host.Notified().IdsOf(SESSION_EVENT_ACCEPTED)) {
                const auto wID = static_cast<uint16_t>(dwID);
                while (const auto data = TakeData(wID))
                    m_host.Send(wID, *data);
            }
            std::erase_if(waiting, [&](uint16_t wID) { return HasEcho(wID); });
            for (const uint16_t wID : waiting)
                m_host.Send(wID, m_series.At(m_nNumber));
            m_nSent += waiting.size();
            return waiting.empty();
        });
    }

private:
    bool HasEcho(uint16_t wID) {
        while (const auto data = TakeData(wID)) {
            if (*data == m_series.At(m_nNumber)) return true;
        }
        return false;
    }

    std::optional<std::string> TakeData(uint16_t wID) {
        while (const SessionEvent pEvent = m_host.TakeEvent(wID)) {
            if (pEvent->nEventType == SESSION_EVENT_DATA) {
                EXPECT_TRUE(m_messages.contains(DataOf(*pEvent))) << "A message was changed";
                return DataOf(*pEvent);
            }
            EXPECT_EQ(pEvent->nEventType, SESSION_EVENT_ACCEPTED) << "Session " << wID;
        }
        return std::nullopt;
    }

    SessionHost& m_host;
    const MessageSeries m_series;
    std::set<std::string_view> m_messages;
    std::vector<uint16_t> m_clients;
    uint64_t m_nNumber = 0;
    uint64_t m_nSent = 0;
};

}  // namespace

void RunLossyUdp(Trial& trial) {
    if (!PacketFilter::IsAllowed()) GTEST_SKIP() << "Needs a network namespace";
    SessionHost host;
    ASSERT_TRUE(host.Serve());
    for (uint16_t wType = SESSION_SECURITY_XOR; wType < kSecurityTypeCount; ++wType) {
        ASSERT_EQ(host->RegisterApplication(kAppID + wType, host.Notified().Target(), wType), S_OK);
    }
    HeartbeatWitness witness(host);
    const PacketFilter loss(ChooseLosses(trial));
    EchoingSessions sessions(host, trial);

    const DWORD dwStart = GetTickCount();
    const DWORD dwLengthMs = trial.Form(45000, 180000);
    while (GetTickCount() - dwStart < dwLengthMs && !testing::Test::HasFailure()) {
        if (trial.IsLong()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kClockStepMs));
        } else {
            witness.Step(host);
        }
        ASSERT_TRUE(sessions.Exchange());
    }

    // The witness is one more.
    EXPECT_EQ(host.Notified().Count(SESSION_EVENT_ACCEPTED), sessions.Count() + 1);
    EXPECT_GT(PacketFilter::CountDropped(), 0U);
    trial.Report("sessions", sessions.Count());
    trial.Report("ms under loss", GetTickCount() - dwStart);
    trial.Report("messages sent by the clients", sessions.Sent());
    trial.Report("datagrams dropped", PacketFilter::CountDropped());
}

}  // namespace test
