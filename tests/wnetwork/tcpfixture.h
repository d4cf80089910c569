#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"
#include "wnetwork/tcp/tcpsock.h"

namespace test {

// Sockets of the library that are connected to a scripted peer.
class TcpTest : public NetworkTest {
protected:
    using CTcpSock = WNET_NETWORK::CTcpSock;

    struct Link {
        uint32_t dwSock;
        PeerConnection peer;
    };

    // A stretch of an endless stream in which a lost, repeated or moved piece shows.
    static std::string Stream(size_t nOffset, size_t nSize) {
        // A prime, so that no buffer size is a multiple of it.
        constexpr size_t kPeriod = 65521;
        static const std::string period = [] {
            std::string bytes(kPeriod, '\0');
            std::ranges::generate(bytes, std::minstd_rand(kPeriod));
            return bytes;
        }();
        std::string data;
        while (data.size() < nSize) {
            data.append(period, (nOffset + data.size()) % kPeriod, nSize - data.size());
        }
        return data;
    }

    uint32_t Create(uint16_t wPort, uint32_t dwTimeoutMs, const NotifyInfo* pNotify = nullptr) {
        return m_pNet->CreateTcpSock(kLoopbackIP, wPort, dwTimeoutMs,
                                     pNotify ? pNotify : m_notified.Info(), 0);
    }

    Link Connect(const NotifyInfo* pNotify = nullptr) {
        const uint32_t dwSock = Create(m_listener.Port(), kPatienceMs, pNotify);
        EXPECT_NE(dwSock, 0U);
        return {dwSock, dwSock ? m_listener.Accept() : PeerConnection()};
    }

    uint32_t Send(uint32_t dwSock, std::string_view data) {
        return m_pNet->SendTcpData(dwSock, data.data(), static_cast<uint32_t>(data.size()));
    }

    void SetOption(uint32_t dwSock, uint32_t dwOption, uint32_t dwValue) {
        uint32_t dwLength = sizeof(dwValue);
        EXPECT_EQ(m_pNet->SetSockOpt(dwSock, dwOption, &dwValue, &dwLength), WNET_OK);
    }

    // Takes events until that much data has come.
    std::string Receive(uint32_t dwSock, size_t nSize) {
        std::string data;
        while (data.size() < nSize) {
            const Event event = NextTcp(dwSock);
            if (TypeOf(event) != WNET_EVENT_TCP_DATA) break;
            data += DataOf(event);
        }
        return data;
    }

    // Leaves that many one-byte events untaken, and returns their data. A refused notification is
    // repeated for the next event, which makes each of them visible.
    std::string QueueEvents(Link& link, size_t nCount) {
        const std::string data = Stream(0, nCount);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        m_notified.Refuse(true);
        for (size_t i = 0; i < nCount; ++i) {
            link.peer.Send(data.substr(i, 1));
            while (m_notified.All().size() <= i && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
        }
        m_notified.Refuse(false);
        EXPECT_EQ(m_notified.Count(WNET_EVENT_TCP_DATA, link.dwSock), nCount);
        return data;
    }

    // Exactly this data, then one close event and one notification of it.
    void ExpectDataThenClose(uint32_t dwSock, const std::string& data) {
        const std::string received = Receive(dwSock, data.size());
        EXPECT_TRUE(received == data) << received.size() << " bytes of " << data.size();
        EXPECT_EQ(TypeOf(NextTcp(dwSock)), WNET_EVENT_TCP_CLOSED);
        EXPECT_TRUE(m_notified.WaitFor(WNET_EVENT_TCP_CLOSED, dwSock));
        EXPECT_EQ(TypeOf(PopTcp(dwSock)), 0U);
        EXPECT_EQ(m_notified.Count(WNET_EVENT_TCP_CLOSED, dwSock), 1U);
    }

    // Until the work thread has seen the peer's close, where it can do so before it has read all.
    [[nodiscard]] bool WaitForHangUp(uint32_t dwSock) {
        if (!platform::testing::ReportsCloseAheadOfData()) return true;
        return m_capture.WaitFor("FD_CLOSE event,sock = " + std::to_string(dwSock));
    }

    PeerListener m_listener;
};

}  // namespace test
