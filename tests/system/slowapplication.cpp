// A receiver that takes no events holds its sender back, costs little memory and loses nothing.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/memorystatus.h"
#include "tests/system/scenario.h"
#include "tests/system/traffic.h"

namespace test {
namespace {

constexpr uint32_t kLargestMessage = 8;
constexpr uint32_t kSmallestPacket = 8;
constexpr uint32_t kEventQueueCapacity = 1000;
constexpr uint64_t kMemoryPerSender = 16 << 20;
constexpr uint64_t kKilobyte = 1024;

// AddressSanitizer keeps what has been freed resident, so there only the count of messages speaks.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kResidentMemoryIsOurs = false;
#else
constexpr bool kResidentMemoryIsOurs = true;
#endif

struct Plan {
    int nSessions;
    uint32_t dwAckBufferBytes;
    uint32_t dwHeartbeatTimeoutMs;
    uint32_t dwPauseMs;
    uint64_t nAfterwards;  // messages of each sender
};

constexpr Plan kShortPlan = {2, 0x2000, 1600, 2500, 500};
// The usual limits. The pause comes twice, so the senders also give up their stalled connections.
constexpr Plan kLongPlan = {8, 0x80000, Traffic::kHeartbeatTimeoutMs, 60000, 100000};

uint64_t ResidentBytes() {
    return platform::QueryProcessMemory().value().nWorkingSet;
}

uint64_t GrowthSince(uint64_t nBytes) {
    return std::max(ResidentBytes(), nBytes) - nBytes;
}

}  // namespace

void RunSlowApplication(Trial& trial) {
    const Plan plan = trial.Form(kShortPlan, kLongPlan);
    SessionHost host;
    Traffic traffic(host, trial);
    std::vector<std::pair<SessionEnd*, SessionEnd*>> flows;
    for (int i = 0; i < plan.nSessions; ++i) {
        Conversation& talk = traffic.Open(kSessionPort, kLargestMessage);
        auto& [pSender, pReceiver] = flows.emplace_back(&talk.client, &talk.server);
        if (i >= plan.nSessions / 2) std::swap(pSender, pReceiver);
        pSender->nToSend = UINT64_MAX;
        pReceiver->bTakesEvents = false;
        for (const uint16_t wID : {pSender->wID, pReceiver->wID}) {
            host.SetOption(wID, SESSION_OPT_ACK_BUFFER_MAX, plan.dwAckBufferBytes);
            host.SetOption(wID, SESSION_OPT_HEARTBEAT_TIMEOUT, plan.dwHeartbeatTimeoutMs);
        }
    }

    const uint64_t nResident = ResidentBytes();
    const uint64_t nMostHeld = plan.dwAckBufferBytes / kSmallestPacket + kEventQueueCapacity + 1;
    ASSERT_TRUE(traffic.RunUntilAll([&](const SessionEnd& end) {
        return end.nToSend == 0 || end.bBlocked || end.nSent > nMostHeld;
    }));
    traffic.RunFor(plan.dwPauseMs);
    if (trial.IsLong()) {
        trial.Report("resident KB gained at half time", GrowthSince(nResident) / kKilobyte);
        traffic.RunFor(plan.dwPauseMs);
        // Not in the short form: a busy machine can itself stay silent for that time-out.
        EXPECT_EQ(host.Log().Count("Heartbeat timeout"), 0U);
    }
    const uint64_t nGrowth = GrowthSince(nResident);
    trial.Report("resident KB at the start", nResident / kKilobyte);
    trial.Report("resident KB gained", nGrowth / kKilobyte);
    trial.Report("messages held", traffic.Sum(&SessionEnd::nSent));
    if (kResidentMemoryIsOurs) {
        EXPECT_LE(nGrowth, kMemoryPerSender * plan.nSessions);
    }

    for (const auto& [pSender, pReceiver] : flows) {
        EXPECT_GT(pSender->nRefusals, 0U);
        EXPECT_LE(pSender->nSent, nMostHeld);
        pSender->nToSend = pSender->nSent + plan.nAfterwards;
        pReceiver->bTakesEvents = true;
    }
    ASSERT_TRUE(traffic.RunUntilDelivered());
    traffic.ReportTotals();
}

}  // namespace test
