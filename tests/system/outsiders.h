#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/scriptedpeer.h"

namespace test {

// Repeats a step on a thread of its own for as long as it lives.
class Repeater {
public:
    explicit Repeater(std::function<void()> step)
        : m_thread([this, step = std::move(step)] {
              while (!m_bStop) {
                  step();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Repeater() {
        m_bStop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_bStop = false;
    std::thread m_thread;
};

// A message that can be checked without knowing where it came from.
inline std::string FilledMessage(size_t nLength) {
    std::string message(nLength, static_cast<char>(nLength));
    return message;
}

// Peers that take no notice of the framework's starts and stops: a client of kSessionPort that
// keeps sending and reconnecting, a server that drops every connection, and one that never answers.
class Outsiders {
public:
    static constexpr uint16_t kFlakyPort = 7110;
    static constexpr uint16_t kSilentPort = 7111;
    static constexpr std::string_view kRawPrefix = "RAW";

    Outsiders();

private:
    void ServeFlakily();
    static void VisitOverTcp();
    static void VisitOverUdp();

    PeerListener m_flaky{kFlakyPort};
    PeerConnection m_unanswered;  // The flaky server's thread alone uses these two.
    uint32_t m_dwServed = 0;
    PeerListener m_silent{kSilentPort};
    UdpPeer m_silentUdp{kSilentPort};
    Repeater m_server;
    Repeater m_tcpClient;
    Repeater m_udpClient;
};

}  // namespace test
