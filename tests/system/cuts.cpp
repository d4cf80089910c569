// Sessions whose connections are reset again and again lose, repeat, reorder and change nothing.
#include <algorithm>
#include <array>
#include <list>
#include <span>
#include <vector>

#include "tests/system/cuttingrelay.h"
#include "tests/system/scenario.h"
#include "tests/system/traffic.h"

namespace test {
namespace {

// The sessions come in fours, one for each security type.
struct Group {
    int nSessions;
    uint32_t dwFromClient;
    uint32_t dwFromServer;
    uint32_t dwStreamCuts;
    uint32_t dwExchangeCuts;  // each makes its session pause for five seconds
};

constexpr Group kShortGroups[] = {
    {4, 200, 200, 5, 1},
    {4, 200, 0, 4, 0},
    {4, 0, 200, 3, 0},
};

// A million messages and a thousand cuts. The first group crosses the wrap of the sequence numbers.
constexpr Group kLongGroups[] = {
    {4, 70000, 70000, 68, 2},
    {40, 3500, 3500, 7, 3},
    {20, 4000, 0, 6, 2},
    {20, 0, 4000, 6, 2},
};

// In the order of Cut::Kind.
constexpr std::array kKindNames = {"cuts in a header", "cuts anywhere in a packet",
                                   "cuts after one direction was lost",
                                   "cuts in a reconnect request", "cuts in a reconnect response"};

Cut ChooseCut(Trial& trial, Cut::Kind first, Cut::Kind last) {
    const uint32_t dwKind = trial.Between(static_cast<int>(first), static_cast<int>(last));
    return {.kind = static_cast<Cut::Kind>(dwKind),
            .dwByte = trial.Between(0, UINT32_MAX),
            .bHalfOpen = trial.Between(0, 2) == 0};
}

std::vector<Cut> PlanCuts(Trial& trial, const Group& group, int nSession) {
    std::vector<Cut> cuts(group.dwStreamCuts);
    for (Cut& cut : cuts) {
        cut = ChooseCut(trial, Cut::Kind::kInHeader, Cut::Kind::kOneWay);
        cut.nAfterPackets = trial.Between(0, group.dwFromClient + group.dwFromServer);
    }
    std::ranges::stable_sort(cuts, {}, &Cut::nAfterPackets);
    for (uint32_t i = 0; i < group.dwExchangeCuts; ++i) {
        const auto place = cuts.begin() + trial.Between(1, group.dwStreamCuts + i);
        const auto kind = (nSession + i) % 2 == 0 ? Cut::Kind::kInRequest : Cut::Kind::kInResponse;
        cuts.insert(place, ChooseCut(trial, kind, kind));
    }
    return cuts;
}

}  // namespace

void RunCuts(Trial& trial) {
    SessionHost host;
    std::list<CuttingRelay> relays;
    Traffic traffic(host, trial);
    std::array<uint64_t, kKindNames.size()> cutsOfKind{};
    for (const Group& group : trial.Form<std::span<const Group>>(kShortGroups, kLongGroups)) {
        for (int i = 0; i < group.nSessions; ++i) {
            const std::vector<Cut> cuts = PlanCuts(trial, group, i);
            for (const Cut& cut : cuts)
                ++cutsOfKind.at(static_cast<size_t>(cut.kind));
            Conversation& talk = traffic.Open(relays.emplace_back(kSessionPort, cuts).Port());
            talk.client.nToSend = group.dwFromClient;
            talk.server.nToSend = group.dwFromServer;
        }
    }

    ASSERT_TRUE(traffic.RunUntilDelivered());
    ASSERT_TRUE(
        traffic.RunUntil([&] { return std::ranges::all_of(relays, &CuttingRelay::IsDone); }));
    // A repetition of the last messages would come before this one.
    traffic.Offer(1);
    ASSERT_TRUE(traffic.RunUntilDelivered());
    EXPECT_TRUE(traffic.All([](const SessionEnd& end) {
        return end.nReconnects > 0 && end.nReconnects == end.nDisconnects;
    }));

    traffic.ReportTotals();
    for (size_t i = 0; i < cutsOfKind.size(); ++i)
        trial.Report(kKindNames[i], cutsOfKind[i]);
}

}  // namespace test
