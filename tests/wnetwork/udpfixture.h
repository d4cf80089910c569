/*
 * Gives the UDP tests a peer and short forms of the socket calls that fill in the loopback
 * address, the notification and the option length, so a test names just what it varies.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/scriptedpeer.h"
#include "tests/wnetwork/networkfixture.h"

namespace test {

struct SendingMode {
    const char* pszName;
    BOOL bAsyncSend;
    BOOL bPaced;
};

inline constexpr SendingMode kSendingModes[] = {
    {"on the caller's thread", FALSE, FALSE},
    {"on its own thread", TRUE, FALSE},
    {"paced", FALSE, TRUE},
};

class UdpTest : public NetworkTest {
protected:
    static constexpr uint16_t kPort = 7100;
    static constexpr Endpoint kLocal{kLoopbackIP, kPort};
    // High enough that the paced mode is not slowed noticeably.
    static constexpr uint32_t kAmpleBitrate = 1'000'000'000;

    uint32_t Open(Endpoint local = kLocal, BOOL bAsyncSend = FALSE) {
        return m_pNet->CreateUdpSock(local.dwIP, local.wPort, bAsyncSend, m_notified.Info(), 0);
    }

    // Pacing is set first because it applies to sockets created afterwards. The setting outlasts
    // the call, so the unpaced modes have to turn it off again.
    uint32_t Open(const SendingMode& mode, Endpoint local = kLocal) {
        m_pNet->SetPacedCtr(mode.bPaced, kAmpleBitrate);
        return Open(local, mode.bAsyncSend);
    }

    uint32_t Send(uint32_t dwSock, std::string_view data, Endpoint remote) {
        return m_pNet->SendUdpData(dwSock, data.data(), static_cast<uint32_t>(data.size()),
                                   remote.dwIP, remote.wPort);
    }

    uint32_t SetOption(uint32_t dwSock, uint32_t dwOption, uint32_t dwValue) {
        uint32_t dwLength = sizeof(dwValue);
        return m_pNet->SetUdpSockOpt(dwSock, dwOption, &dwValue, &dwLength);
    }

    // A failed call gives an empty result, which cannot be mistaken for an option whose value is
    // 0.
    std::optional<uint32_t> GetOption(uint32_t dwSock, uint32_t dwOption) {
        uint32_t dwValue = 0;
        uint32_t dwLength = sizeof(dwValue);
        if (m_pNet->GetUdpSockOpt(dwSock, dwOption, &dwValue, &dwLength) != WNET_OK) return {};
        return dwValue;
    }

    UdpPeer m_peer;
};

}  // namespace test
