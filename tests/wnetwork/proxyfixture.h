#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/wnetwork/tcpfixture.h"

namespace test {

class ProxyTest : public TcpTest {
protected:
    static constexpr char kUser[] = "alice";
    static constexpr char kPassword[] = "open-sesame";
    static constexpr char kBasicValue[] = "YWxpY2U6b3Blbi1zZXNhbWU=";
    // A careless reader finds a status 200 in a page that names this port.
    static constexpr uint16_t kDestinationPort = 8200;
    static constexpr uint16_t kUdpPort = 7100;

    static WNET_PROXY_INFO Proxy(uint32_t dwType, uint16_t wPort,
                                 std::string_view password = kPassword) {
        WNET_PROXY_INFO proxy{dwType, "127.0.0.1", wPort};
        std::string_view(kUser).copy(proxy.szUser, sizeof(proxy.szUser));
        password.copy(proxy.szPassword, sizeof(proxy.szPassword));
        return proxy;
    }

    uint32_t CreateUdp() {
        return m_pNet->CreateUdpSock(kLoopbackIP, kUdpPort, FALSE, m_notified.Info(), 0);
    }

    uint32_t SendUdp(uint32_t dwSock, std::string_view data, uint16_t wPort) {
        return m_pNet->SendUdpData(dwSock, data.data(), static_cast<uint32_t>(data.size()),
                                   kLoopbackIP, wPort);
    }

    void TearDown() override {
        // The beginnings of our Basic value and of our two NTLM messages.
        for (const char* pszSecret : {kPassword, "YWxpY2U6", "TlRMTVNTUAAB", "TlRMTVNTUAAD"}) {
            EXPECT_EQ(Logged(pszSecret), 0U) << pszSecret << " is in the log";
        }
        TcpTest::TearDown();
    }
};

}  // namespace test
