// What a process holds, for the runs that must give all of it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "platform/testing.h"
#include "tests/support/sessionhost.h"
#include "tests/support/sessionpeer.h"

namespace test {

using platform::testing::CountSockets;

inline constexpr size_t kSessionIdCount = 0xFFFF;

// A running framework keeps the socket threads that it has started, and their handles, so until its
// release only its sockets can be compared.
struct Holdings {
    size_t nThreads = platform::testing::CountThreads();
    size_t nHandles = platform::testing::CountHandles();

    bool IsWithin(const Holdings& limit) const {
        return nThreads <= limit.nThreads && nHandles <= limit.nHandles;
    }

    friend std::ostream& operator<<(std::ostream& stream, const Holdings& holdings) {
        return stream << holdings.nThreads << " threads and " << holdings.nHandles << " handles";
    }
};

// Asks the server on kSessionPort for as many sessions as there are ids. They go out in turn, so
// every free one is offered. It leaves them all reserved for a while.
inline size_t CountFreeSessionIds() {
    constexpr size_t kInFlight = 51;
    static_assert(kSessionIdCount % kInFlight == 0);
    UdpPeer peer;
    std::set<uint16_t> ids;
    for (size_t nAsked = 0; nAsked < kSessionIdCount;) {
        for (size_t i = 0; i < kInFlight; ++i) {
            peer.Send(wire::ConnectRequest(kAppID, static_cast<uint16_t>(++nAsked),
                                           SESSION_TYPE_UNSEQUENCED),
                      {kLoopbackIP, kSessionPort});
        }
        for (size_t i = 0; i < kInFlight; ++i) {
            const std::string response = ReadPacket(peer);
            if (response.empty()) return 0;
            if (wire::IsAcceptance(response)) ids.insert(wire::SourceOf(response));
        }
    }
    return ids.size();
}

}  // namespace test
