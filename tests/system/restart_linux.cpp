// A server that is killed and started again knows none of its sessions. Their clients are told so.
#include <vector>

#include "tests/support/sessionclock.h"
#include "tests/system/echoprocess.h"
#include "tests/system/messages.h"
#include "tests/system/scenario.h"

namespace test {
namespace {

constexpr uint32_t kMostMessages = 20;
constexpr uint32_t kRetryLimitMs = 60000;

std::vector<uint16_t> ConnectAndTalk(SessionHost& host, Trial& trial) {
    std::vector<uint16_t> clients(trial.Form(4, 32));
    for (uint16_t& wID : clients) {
        wID = host.Connect(LinkTo("TCP", kEchoPort));
        const MessageSeries series(trial.NewSeed());
        for (uint32_t i = trial.Between(1, kMostMessages); i > 0; --i) {
            EXPECT_EQ(host.Send(wID, series.At(i)), S_OK);
            EXPECT_TRUE(host.NextData(wID) == series.At(i));
        }
    }
    return clients;
}

void ExpectDisconnected(SessionHost& host, uint16_t wID) {
    uint32_t nType = 0;
    while ((nType = host.NextEventType(wID)) == SESSION_EVENT_WRITABLE) {
    }
    EXPECT_EQ(nType, SESSION_EVENT_DISCONNECTED);
    EXPECT_EQ(host.Send(wID, "for a server that is gone"), S_OK);
}

void KillAndRestart(SessionHost& host, Trial& trial) {
    EchoProcess first("serve --port " + std::to_string(kEchoPort));
    ASSERT_TRUE(first.ReadLine(kPatienceMs));
    const std::vector<uint16_t> clients = ConnectAndTalk(host, trial);
    const size_t nEnded = host.Notified().Count(SESSION_EVENT_CLOSED) + clients.size();

    ASSERT_TRUE(first.Send(EchoProcess::Signal::kKill) && first.Wait(kPatienceMs));
    for (const uint16_t wID : clients)
        ExpectDisconnected(host, wID);

    const EchoServer second;
    if (!trial.IsLong()) {
        AdvanceUntil(host, kRetryLimitMs,
                     [&] { return host.Notified().Count(SESSION_EVENT_CLOSED) == nEnded; });
    }
    for (const uint16_t wID : clients) {
        EXPECT_EQ(host.NextEventType(wID), SESSION_EVENT_CLOSED);
        EXPECT_FALSE(host.TakeEvent(wID));
        host->CloseSession(wID);
    }
}

}  // namespace

void RunRestartedServer(Trial& trial) {
    SessionHost host(SessionHost::Role::kClient);
    const int nRestarts = trial.Form(1, 20);
    for (int i = 0; i < nRestarts && !testing::Test::HasFailure(); ++i)
        KillAndRestart(host, trial);
    trial.Report("restarts", nRestarts);
    trial.Report("clients told of the end", host.Notified().Count(SESSION_EVENT_CLOSED));
}

}  // namespace test
