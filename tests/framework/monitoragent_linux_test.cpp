// The monitoring agent's time-outs, on the test clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "tests/framework/monitorhelpers.h"
#include "tests/support/sessionclock.h"

namespace test {
namespace {

class MonitorTimes : public MonitorFixture {
protected:
    // The agent starts its timer when it handles a change, and the clock may have moved on by then:
    // not before the last expiry that was waited for, nor after now. So the socket stays quiet
    // until a little before dwMs after the first, and is readable soon after dwMs after the second.
    void ExpectReadableAfter(const PeerSocket& sock, uint32_t dwMs) {
        constexpr uint32_t kMarginMs = 4000;
        const uint32_t dwNow = timeGetTime();
        const uint32_t dwEarliestStart = m_dwLastDue.value_or(dwNow);
        const auto nQuietMs = static_cast<int32_t>(dwEarliestStart + dwMs - kMarginMs - dwNow);
        Advance(m_framework, static_cast<uint32_t>(std::max(nQuietMs, 0)));
        EXPECT_FALSE(sock.IsReadable());
        const uint32_t dwLimitMs = dwNow + dwMs + kMarginMs - timeGetTime();
        EXPECT_TRUE(AdvanceUntil(m_framework, dwLimitMs, [&] { return sock.IsReadable(); }) ||
                    sock.IsReadable(kPatienceMs));
        m_dwLastDue = dwEarliestStart + dwMs;
    }

    // Returns once the agent has noted the time of the answer, so that the clock may move on.
    void AnswerHeartbeat() {
        const auto bytesTaken = [pNetwork = m_framework.Query<IWNetwork>(IID_IWNetwork)] {
            WNET_STATISTICS tcp{};
            WNET_STATISTICS udp{};
            pNetwork->GetStatistics(&tcp, &udp);
            return tcp.dwBytesTaken;
        };
        const uint32_t dwBefore = bytesTaken();
        m_peer.Send(kHeartbeatAnswer);
        EXPECT_TRUE(WaitUntil([&] { return bytesTaken() - dwBefore == kHeartbeatAnswer.size(); }));
        ExpectLoggedIn();
    }

    std::optional<uint32_t> m_dwLastDue;
};

TEST_F(MonitorTimes, EveryFailureEndsInANewLogin) {
    const auto expectEnd = [&](const std::string& sent, const std::string& last) {
        m_peer.Send(sent);
        if (sent.empty()) ExpectReadableAfter(m_peer, 10000);
        EXPECT_EQ(m_peer.ReadUntilClose(), last);
    };
    const std::pair<const char*, std::function<void()>> kFailures[] = {
        {"address refused",
         [&] {
             TakeAddressRequest();
             expectEnd(AnswerFrame(R"({"action":1,"result":1})"), "");
         }},
        {"silent dispatcher",
         [&] {
             TakeAddressRequest();
             expectEnd("", "");
         }},
        {"login refused",
         [&] {
             TakeLogin();
             expectEnd(kLoginRefused + kLoginAccepted, kLogout);
         }},
        {"silent analysis server",
         [&] {
             TakeLogin();
             expectEnd("", kLogout);
         }},
        {"impossible length",
         [&] {
             LogIn();
             expectEnd(std::string(8, '\0'), kLogout);
         }},
        {"lost within a frame",
         [&] {
             LogIn();
             m_peer.Send(kHeartbeatAnswer.substr(0, 10));
             m_peer.Close();
             EXPECT_TRUE(WaitUntil([&] { return !m_pAgent->Report("p", "s"); }));
         }},
    };
    ASSERT_TRUE(Start());
    for (const auto& [pszName, fail] : kFailures) {
        SCOPED_TRACE(pszName);
        fail();
        EXPECT_FALSE(m_pAgent->Report("p", "s"));
        ExpectReadableAfter(m_dispatcher, 10000);
        ASSERT_FALSE(HasFailure());
    }

    // No peer sees a connect fail, so there is no telling when the pause after it begins.
    TakeAddressRequest();
    expectEnd(AnswerFrame(R"({"action":1,"ip":"127.0.0.1","port":1})"), "");
    ASSERT_TRUE(WaitUntil([&] {
        return AdvanceUntil(m_framework, kClockStepMs, [&] { return m_dispatcher.IsReadable(); });
    }));
    LogIn();
}

TEST_F(MonitorTimes, HeartbeatsKeepTheLoginOnlyWhileTheyAreAnswered) {
    ASSERT_TRUE(Start());
    LogIn();
    constexpr int kAnswered = 4;
    for (int i = 0; i < kAnswered + 2; ++i) {
        ExpectReadableAfter(m_peer, 30000);
        Expect(kHeartbeat);
        if (i < kAnswered) AnswerHeartbeat();
    }

    // The third without an answer falls on the limit itself, so it may still go out.
    ExpectReadableAfter(m_peer, 30000);
    std::string last = m_peer.Read(kHeartbeat.size());
    if (last == kHeartbeat) {
        last.clear();
        ExpectReadableAfter(m_peer, 30000);
    }
    EXPECT_EQ(last + m_peer.ReadUntilClose().value_or(""), kLogout);
    ExpectReadableAfter(m_dispatcher, 10000);
    LogIn();
}

}  // namespace
}  // namespace test
