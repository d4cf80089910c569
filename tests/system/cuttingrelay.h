#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/scriptedpeer.h"

namespace test {

struct Cut {
    enum class Kind {
        kInHeader,
        kInPacket,
        kOneWay,  // one direction loses everything for a moment, while the other goes on
        kInRequest,
        kInResponse,
    };

    Kind kind = Kind::kInPacket;
    // The packets, of both directions and all connections, that pass first. A cut in the reconnect
    // exchange needs none: it falls on the connection after the cut before it.
    uint64_t nAfterPackets = 0;
    uint32_t dwByte = 0;  // modulo the length of what is cut
    // Only the client sees the reset; the server learns of it from the reconnect request.
    bool bHalfOpen = false;
};

// Carries one session to a server's port, and resets its connection once for each cut, in order.
class CuttingRelay {
public:
    CuttingRelay(uint16_t wServerPort, std::vector<Cut> cuts);
    ~CuttingRelay();

    uint16_t Port() const { return m_listener.Port(); }
    size_t CutsMade() const { return m_nCutsMade; }
    bool IsDone() const { return CutsMade() == m_cuts.size(); }

private:
    struct Connection;

    void Serve();
    void Carry(Connection& connection, PeerConnection& from, PeerConnection& to);
    bool Forward(Connection& connection, std::string& bytes, PeerConnection& to);
    std::optional<size_t> PlaceOfCut(const Cut* pCut, std::string_view packet);

    const uint16_t m_wServerPort;
    const std::vector<Cut> m_cuts;
    PeerListener m_listener;
    std::atomic<uint64_t> m_nPackets = 0;
    std::atomic<size_t> m_nCutsMade = 0;
    std::atomic<bool> m_bStop = false;
    std::thread m_thread;
};

}  // namespace test
