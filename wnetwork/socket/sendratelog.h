#pragma once

#include <atomic>
#include <cstdint>

#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

// Logs the packet rate after every million successful sends. Thread-safe; sends that race with a
// report may go uncounted.
class SendRateLog {
public:
    static constexpr uint32_t kSendsPerReport = 1000000;

    void Start() { m_dwStartTime = GetTickCount(); }

    void Count(bool bSucceeded) {
        if (!bSucceeded) {
            m_dwFailed.fetch_add(1, std::memory_order_relaxed);
        } else if (m_dwSucceeded.fetch_add(1, std::memory_order_relaxed) + 1 == kSendsPerReport) {
            Report();
        }
    }

private:
    void Report() {
        constexpr uint32_t kMsPerSecond = 1000;
        const uint32_t dwNow = GetTickCount();
        const uint32_t dwElapsed = dwNow - m_dwStartTime.exchange(dwNow);
        const uint32_t dwFailed = m_dwFailed.exchange(0);
        m_dwSucceeded = 0;
        if (dwElapsed == 0) return;
        WNET_LOG("Send succceed %d packets, failed %d packets, use %d ms, avg %d pps.\n",
                 kSendsPerReport, dwFailed, dwElapsed, kSendsPerReport * kMsPerSecond / dwElapsed);
    }

    std::atomic<uint32_t> m_dwStartTime = 0;
    std::atomic<uint32_t> m_dwSucceeded = 0;
    std::atomic<uint32_t> m_dwFailed = 0;
};

}  // namespace WNET_NETWORK
