#include "framework/monitoragent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "baselib/neteventptr.h"
#include "tests/framework/monitorhelpers.h"
#include "tests/support/sessionhost.h"

namespace test {
namespace {

using monitor::Action;
using monitor::Answer;
using namespace std::string_literals;

TEST(MonitorProtocol, ReadsAnswersOfEveryShape) {
    constexpr uint32_t kIP = VIDIZAVO::MakeIP(10, 1, 2, 3);
    const Answer noAddress{Action::kAddress, true};
    const Answer noLogin{Action::kLogin, true};
    const std::pair<std::string, Answer> kCases[] = {
        {R"({"action":1,"ip":"10.1.2.3","port":65616})", {Action::kAddress, false, kIP, 80}},
        {R"({"action":1,"ip":"10.1.2.3","port":-1})", {Action::kAddress, false, kIP, 65535}},
        {R"({"action":1,"ip":"10.1.2.3","port":80,"result":1})", noAddress},
        {R"({"action":1,"ip":"10.1.2.3","port":"80"})", noAddress},
        {R"({"action":1,"ip":"10.1.2.3","port":80.5})", noAddress},
        {R"({"action":1,"ip":"nowhere","port":80})", noAddress},
        {R"({"action":1,"ip":7,"port":80})", noAddress},
        {R"({"action":1,"port":80})", noAddress},
        {"\xEF\xBB\xBF{\"action\":2}", {Action::kLogin}},
        {"\xBB{\"action\":9}", {Action::kHeartbeat}},
        {R"({"action":2,"result":"0"})", noLogin},
        {R"({"action":2,"result":null})", noLogin},
        {R"({"action":2,"result":4294967296})", noLogin},
        {R"({"action":2,"result":18446744073709551616})", noLogin},
        {R"({"action":2,"result":0.00000000000001e-2147483639})", noLogin},
        {R"({"action":4294967298})", {}},
        {R"({"action":"2"})", {}},
        {R"({"action":3,"result":1})", {}},
        {R"({"action":2)", {}},
        {"[2]", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : kCases) {
        EXPECT_EQ(monitor::ParseAnswer(AsBytes(text)), expected) << text;
    }
}

TEST(MonitorProtocol, CutsTheSameFramesHoweverTheyArrive) {
    const std::string frames = MonitorFrame(7, "") + AnswerFrame(std::string(2040, 'x')) + kLogout;
    for (const std::string& badLength : {"\0\0\0\3"s, "\0\0\x07\xFD"s, "\xFF\xFF\xFF\xFC"s}) {
        const std::string stream = frames + badLength + kLogout;
        for (const size_t nPiece : {1, 3, 2047, 8192}) {
            monitor::FrameReader reader;
            std::string seen;
            for (size_t i = 0; i < stream.size(); i += nPiece) {
                auto data = AsBytes(std::string_view(stream).substr(i, nPiece));
                while (const auto frame = reader.Next(data)) {
                    seen += MonitorFrame(static_cast<uint32_t>(frame->type),
                                         VIDIZAVO::AsText(frame->text));
                }
            }
            EXPECT_EQ(seen, frames) << nPiece;
            EXPECT_TRUE(reader.IsBroken());
        }
    }
}

using Monitor = MonitorFixture;

TEST_F(Monitor, LogsInReportsAndLogsOutAtShutdown) {
    EXPECT_FALSE(m_pAgent->Start("127.0.0.1", m_dispatcher.Port(), "app", nullptr, "user"));
    ASSERT_TRUE(Start());
    EXPECT_FALSE(m_pAgent->Start("127.0.0.1", 1, "other", "other", "other"));
    TakeLogin();
    EXPECT_FALSE(m_pAgent->Report("early", "s"));
    std::string burst;
    while (burst.size() < 3 * monitor::kMaxFrameSize) {
        burst += kHeartbeatAnswer + MonitorFrame(7, R"({"action":2,"result":1})");
    }
    m_peer.Send(burst + kLoginAccepted);
    ExpectLoggedIn();

    const std::string longest(2048 - ReportFrame("").size(), 'x');
    EXPECT_FALSE(m_pAgent->Report((longest + "x").c_str(), "s"));
    EXPECT_FALSE(m_pAgent->Report(nullptr, "s"));
    EXPECT_FALSE(m_pAgent->Report("p", nullptr));
    EXPECT_TRUE(m_pAgent->Report(longest.c_str(), "s"));
    EXPECT_TRUE(m_pAgent->Report("\"a\"\n", "crash"));
    EXPECT_TRUE(m_pAgent->Report("", std::string(600, 'n').c_str()));
    Expect(ReportFrame(longest));
    Expect(ReportFrame(R"(\"a\"\n)", "crash"));
    Expect(ReportFrame("", std::string(493, 'n')));

    m_pAgent.Reset();
    m_framework.Entry().ReleaseFrameWork();
    EXPECT_EQ(m_peer.ReadUntilClose(), kLogout);
    const std::string logs = ReadLogs();
    EXPECT_NE(logs.find("Connect server success"), std::string::npos);
    EXPECT_EQ(logs.find(kToken), std::string::npos);
}

TEST_F(Monitor, TakesALoginOnlyFromTheServerThatWasAsked) {
    // A login that the dispatcher had granted would show as a logout.
    ASSERT_TRUE(Start());
    TakeAddressRequest();
    m_peer.Send(kLoginAccepted + AnswerFrame(R"({"action":1,"result":1})"));
    EXPECT_EQ(m_peer.ReadUntilClose(), "");

    for (const std::string& leftOver : {kLoginRefused, kLoginRefused.substr(0, 11)}) {
        m_pAgent->Stop();
        ASSERT_TRUE(Start());
        TakeLogin(leftOver);
        m_peer.Send(kLoginAccepted);
        ExpectLoggedIn();
    }
}

TEST_F(Monitor, FollowsAnAnalysisServerThatSendsItOn) {
    ASSERT_TRUE(Start());
    LogIn();
    FollowAddress();
    FollowAddress();
    m_peer.Send(kLoginAccepted);
    ExpectLoggedIn();
}

TEST_F(Monitor, RefusesReportsThatCannotLeaveAndDeliversTheOthersBeforeTheLogout) {
    ASSERT_TRUE(Start());
    LogIn();
    const std::string payload(1900, 'x');
    constexpr int kMostReports = 20000;
    std::string expected;
    int nReports = 0;
    for (; nReports < kMostReports && m_pAgent->Report(payload.c_str(), "s"); ++nReports) {
        expected += ReportFrame(payload);
    }
    ASSERT_LT(nReports, kMostReports);

    const std::jthread stopper([&] { m_pAgent->Stop(); });
    EXPECT_TRUE(m_peer.ReadUntilClose() == expected + kLogout);
}

TEST_F(Monitor, StopsWhileAnswersAndReportsAreArriving) {
    constexpr int kMostCalls = 100000;
    for (int nRound = 0; nRound < 10; ++nRound) {
        std::atomic<int> nStarted = 0;
        {
            const std::jthread rival([&] { nStarted += Start(); });
            nStarted += Start();
        }
        ASSERT_EQ(nStarted, 1);
        LogIn();

        std::atomic<int> nAnswers = 0;
        const std::jthread server([&](const std::stop_token& stop) {
            while (!stop.stop_requested() && ++nAnswers < kMostCalls) {
                m_peer.Send(kHeartbeatAnswer);
            }
        });
        const std::jthread reporter([&] {
            for (int i = 0; i < 200 && m_pAgent->Report("p", "s"); ++i) {
            }
        });
        ASSERT_TRUE(WaitUntil([&] { return nAnswers > 20; }));
        const std::jthread rival([&] { EXPECT_TRUE(m_pAgent->Stop()); });
        EXPECT_TRUE(m_pAgent->Stop());
        EXPECT_FALSE(m_pAgent->Report("late", "s"));
    }
}

TEST_F(Monitor, KeepsNoReportWaitingForAConnect) {
    // Through a proxy the connect blocks, here for as long as the test likes.
    PeerListener proxy;
    const WNET_PROXY_INFO info{WNET_PROXY_HTTP, "127.0.0.1", proxy.Port()};
    ASSERT_EQ(m_framework.Query<IWNetwork>(IID_IWNetwork)->SetProxy(&info), WNET_OK);
    auto started = std::async(std::launch::async, [&] { return Start(); });
    PeerConnection tunnel = proxy.Accept();
    ASSERT_TRUE(tunnel.IsReadable(kPatienceMs));
    const std::jthread stopper([&] { m_pAgent->Stop(); });

    EXPECT_FALSE(m_pAgent->Report("p", "s"));
    EXPECT_EQ(started.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    proxy.Close();
    tunnel.Close();
    EXPECT_TRUE(started.get());
}

TEST_F(Monitor, IgnoresLateMessagesOfItsTimerAndOfSocketsThatItClosed) {
    MonitorAgent agent(nullptr);
    const auto pNetwork = m_framework.Query<IWNetwork>(IID_IWNetwork);
    const auto start = [&] {
        return agent.Start("127.0.0.1", m_dispatcher.Port(), "app", kToken, "user");
    };
    EXPECT_FALSE(start());
    agent.Init(pNetwork.Get());
    ASSERT_TRUE(start());
    TakeLogin();

    NotifyRecorder recorder;
    const uint32_t dwForeign =
        pNetwork->CreateTcpSock(kLoopbackIP, m_dispatcher.Port(), 0, recorder.Target(), 0);
    EXPECT_TRUE(recorder.WaitFor(WNET_EVENT_TCP_CONNECTED));
    MonitorAgent::PostMessage(&agent, MonitorAgent::kMsgTimer);
    MonitorAgent::PostMessage(&agent, MonitorAgent::kMsgNetwork, WNET_EVENT_TCP_DATA, dwForeign);
    m_peer.Send(kLoginAccepted);
    EXPECT_TRUE(WaitUntil([&] { return agent.Report("p", "s"); }));
    EXPECT_TRUE(VIDIZAVO::NetEventPtr(pNetwork->PopupTcpMsg(dwForeign, 0), {pNetwork.Get()}));
    pNetwork->CloseTcpSock(dwForeign);
}

}  // namespace
}  // namespace test
