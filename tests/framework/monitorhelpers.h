// The monitoring agent of a running framework, with its two servers played by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/framework.h"
#include "tests/support/scriptedpeer.h"

namespace test {

inline std::string MonitorFrame(uint32_t dwType, std::string_view text) {
    std::string header(8, '\0');
    VIDIZAVO::StoreBigEndian(AsBuffer(header), 0, static_cast<uint32_t>(text.size() + 4));
    VIDIZAVO::StoreBigEndian(AsBuffer(header), 4, dwType);
    return header.append(text);
}

inline std::string AnswerFrame(std::string_view text) {
    return MonitorFrame(4, text);
}

inline std::string ReportFrame(const std::string& payload, const std::string& service = "s") {
    return MonitorFrame(5, R"({"msgId":5,"dest":"/service/analysis/)" + service +
                               R"(","payload":")" + payload + R"("})");
}

inline constexpr char kToken[] = "t0ps3cret";
inline const std::string kAddressRequest =
    MonitorFrame(1, R"({"msgId":1,"appid":"app","userid":"user","type":1})");
inline const std::string kLogin =
    MonitorFrame(2, R"({"msgId":2,"appid":"app","token":"t0ps3cret","userid":"user","type":1})");
inline const std::string kLogout = MonitorFrame(8, R"({"msgId":8,"appid":"app"})");
inline const std::string kHeartbeat = MonitorFrame(9, R"({"msgId":9})");
inline const std::string kLoginAccepted = AnswerFrame(R"({"action":2,"result":0})");
inline const std::string kLoginRefused = AnswerFrame(R"({"action":2,"result":1})");
inline const std::string kHeartbeatAnswer = AnswerFrame(R"({"action":9})");

class MonitorFixture : public testing::Test {
protected:
    BOOL Start() {
        return m_pAgent->Start("127.0.0.1", m_dispatcher.Port(), "app", kToken, "user");
    }

    std::string AddressAnswer() const {
        return AnswerFrame(R"({"action":1,"result":0,"ip":"127.0.0.1","port":)" +
                           std::to_string(m_server.Port()) + "}");
    }

    // Each of these goes further into a login, and leaves the agent's connection in m_peer.
    void TakeAddressRequest() {
        m_peer = m_dispatcher.Accept();
        Expect(kAddressRequest);
    }

    void TakeLogin(const std::string& afterAddress = "") {
        TakeAddressRequest();
        FollowAddress(afterAddress);
    }

    void FollowAddress(const std::string& afterAddress = "") {
        m_peer.Send(AddressAnswer() + afterAddress);
        EXPECT_EQ(m_peer.ReadUntilClose(), "");
        m_peer = m_server.Accept();
        Expect(kLogin);
    }

    void LogIn() {
        TakeLogin();
        m_peer.Send(kLoginAccepted);
        ExpectLoggedIn();
    }

    void ExpectLoggedIn() {
        ASSERT_TRUE(WaitUntil([&] { return m_pAgent->Report("up", "s"); }));
        Expect(ReportFrame("up"));
    }

    void Expect(const std::string& frame) { EXPECT_EQ(m_peer.Read(frame.size()), frame); }

    Framework m_framework;
    RefPtr<IMonitorAgent> m_pAgent = m_framework.Query<IMonitorAgent>(IID_IMonitorAgent);
    PeerListener m_dispatcher;
    PeerListener m_server;
    PeerConnection m_peer;
};

}  // namespace test
