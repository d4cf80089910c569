#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"

namespace WNET_NETWORK {

// Keeps a recurring complaint to one line a minute. Thread-safe.
class LogThrottle {
public:
    // True the first time, and then again once the minute is over.
    bool IsDue() {
        const uint64_t nNowMs = GetTickCount64();
        uint64_t nDueMs = m_nDueMs;
        return nNowMs >= nDueMs && m_nDueMs.compare_exchange_strong(nDueMs, nNowMs + kQuietMs + 1);
    }

    void Reset() { m_nDueMs = 0; }

private:
    static constexpr uint64_t kQuietMs = 60000;

    std::atomic<uint64_t> m_nDueMs = 0;
};

}  // namespace WNET_NETWORK
