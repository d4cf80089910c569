#pragma once

#include <algorithm>
#include <cstdint>

struct TimerSet {
    uint32_t dwMainMs;
    uint32_t dwHeartbeatMs;
    uint32_t dwFastHeartbeatMs;     // while a heartbeat is unanswered
    uint32_t dwHeartbeatWaitMs;     // for a sign of life after a heartbeat
    uint32_t dwHeartbeatTimeoutMs;  // the longest silence
};

inline constexpr TimerSet kNormalTimers = {.dwMainMs = 5000,
                                           .dwHeartbeatMs = 5000,
                                           .dwFastHeartbeatMs = 500,
                                           .dwHeartbeatWaitMs = 1000,
                                           .dwHeartbeatTimeoutMs = 15000};
inline constexpr TimerSet kFastTimers = {.dwMainMs = 800,
                                         .dwHeartbeatMs = 800,
                                         .dwFastHeartbeatMs = 200,
                                         .dwHeartbeatWaitMs = 600,
                                         .dwHeartbeatTimeoutMs = 1600};

// A session's intervals and time-outs. Each is read where it is used, so a running timer keeps its
// period.
struct SessionTiming {
    static constexpr uint32_t kDefaultTimeoutMs = 60000;
    static constexpr uint32_t kStallMarginMs = 30000;
    static constexpr uint32_t kMinHeartbeatsPerTimeout = 3;
    static constexpr uint32_t kMinHeartbeatsPerWait = 2;
    // The wait for a lost peer is the time-out times this, or divided by it when it is short.
    static constexpr uint32_t kWaitFactor = 3;

    TimerSet timers = kNormalTimers;
    uint32_t dwTimeoutMs = kDefaultTimeoutMs;
    // How long it outlasts its connection.
    uint32_t dwDisconnectWaitMs = kWaitFactor * kDefaultTimeoutMs;

    // A session with nothing to resend need not wait long for its peer.
    void SetTimeout(uint32_t dwMs, bool bShortWait) {
        dwTimeoutMs = std::max(kMinHeartbeatsPerTimeout * timers.dwHeartbeatMs, dwMs);
        const uint64_t nWaitMs =
            bShortWait ? dwTimeoutMs / kWaitFactor : uint64_t{kWaitFactor} * dwTimeoutMs;
        const uint64_t nLeastMs = uint64_t{kMinHeartbeatsPerWait} * timers.dwHeartbeatMs;
        dwDisconnectWaitMs =
            static_cast<uint32_t>(std::clamp<uint64_t>(nWaitMs, nLeastMs, UINT32_MAX));
    }

    uint32_t GetLingerLimitMs() const { return dwTimeoutMs / 2; }
    uint64_t GetStallLimitMs() const { return uint64_t{dwTimeoutMs} + kStallMarginMs; }
};
