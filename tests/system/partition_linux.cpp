// A network that carries nothing for a while. The short forms move the test clock, the long ones
// wait.
#include <vector>

#include "tests/support/sessionclock.h"
#include "tests/system/packetfilter.h"
#include "tests/system/scenario.h"
#include "tests/system/traffic.h"

namespace test {
namespace {

constexpr uint32_t kDisconnectWaitMs = 180000;
constexpr uint32_t kAmpleMarginMs = 60000;
constexpr uint64_t kMessagesPerRound = 200;

class PartitionedSessions {
public:
    explicit PartitionedSessions(Trial& trial) : m_trial(trial), m_traffic(m_host, trial) {
        for (int i = trial.Form(4, 32); i > 0; --i)
            m_talks.push_back(&m_traffic.Open());
    }

    Traffic* operator->() { return &m_traffic; }

    // Returns with messages under way, and more to send.
    [[nodiscard]] bool StartRound() {
        m_traffic.Offer(kMessagesPerRound);
        return m_traffic.RunUntilAll([](const SessionEnd& end) {
            return end.nReceived + kMessagesPerRound > end.pPeer->nToSend;
        });
    }

    // Stops early once the condition holds for every end.
    void Elapse(uint32_t dwMs, const Traffic::EndCondition& condition = {}) {
        const DWORD dwStart = GetTickCount();
        while (GetTickCount() - dwStart < dwMs && !(condition && m_traffic.All(condition))) {
            if (m_trial.IsLong()) {
                m_traffic.RunFor(kClockStepMs);
            } else {
                Advance(m_host, kClockStepMs);
                m_traffic.Pump();
            }
            if (testing::Test::HasFailure()) return;
        }
    }

    void ExpectSendsToFail() {
        for (const Conversation* pTalk : m_talks) {
            EXPECT_EQ(m_host.Send(pTalk->client.wID, "late"), E_FAIL);
            EXPECT_EQ(m_host.Send(pTalk->server.wID, "late"), E_FAIL);
        }
    }

private:
    Trial& m_trial;
    SessionHost m_host;
    Traffic m_traffic;
    std::vector<const Conversation*> m_talks;
};

bool IsDisconnected(const SessionEnd& end) {
    return end.nDisconnects > end.nReconnects;
}

bool HasEnded(const SessionEnd& end) {
    return end.nCloses != 0;
}

}  // namespace

void RunBriefPartition(Trial& trial) {
    if (!PacketFilter::IsAllowed()) GTEST_SKIP() << "Needs a network namespace";
    PartitionedSessions sessions(trial);
    // Too brief to be noticed, noticed, and nearly too long.
    const std::vector<uint32_t> lengths = trial.Form<std::vector<uint32_t>>(
        {trial.Between(20000, 30000)},
        {trial.Between(1000, 5000), trial.Between(20000, 30000), trial.Between(150000, 170000)});

    for (const uint32_t dwLengthMs : lengths) {
        ASSERT_TRUE(sessions.StartRound());
        {
            const PacketFilter partition;
            sessions->Offer(kMessagesPerRound);
            sessions.Elapse(dwLengthMs);
            if (dwLengthMs > Traffic::kHeartbeatTimeoutMs) {
                ASSERT_TRUE(sessions->RunUntilAll(IsDisconnected));
            }
        }
        ASSERT_TRUE(sessions->RunUntilDelivered());
        trial.Report("ms of partition", dwLengthMs);
    }
    sessions->ReportTotals();
}

void RunLastingPartition(Trial& trial) {
    if (!PacketFilter::IsAllowed()) GTEST_SKIP() << "Needs a network namespace";
    PartitionedSessions sessions(trial);
    ASSERT_TRUE(sessions.StartRound());
    {
        const DWORD dwStart = GetTickCount();
        const PacketFilter partition;
        sessions->Offer(kMessagesPerRound);
        sessions.Elapse(kDisconnectWaitMs - Traffic::kHeartbeatTimeoutMs);
        EXPECT_EQ(sessions->Sum(&SessionEnd::nCloses), 0U);
        sessions.Elapse(2 * kAmpleMarginMs, HasEnded);
        ASSERT_TRUE(sessions->RunUntilAll(HasEnded));
        trial.Report("ms until every end was told", GetTickCount() - dwStart);
    }

    // The network's return brings nothing back, and no second event.
    sessions.Elapse(Traffic::kHeartbeatTimeoutMs);
    sessions.ExpectSendsToFail();
    EXPECT_TRUE(sessions->All([](const SessionEnd& end) { return end.nCloses == 1; }));
    sessions->ReportTotals();
}

}  // namespace test
