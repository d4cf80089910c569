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

inline constexpr TimerSet kNormalTimers = {5000, 5000, 500, 1000, 15000};
inline constexpr TimerSet kFastTimers = {800, 800, 200, 600, 1600};

// A session's intervals and time-outs. Each is read where it is used, so a running timer keeps its
// period.
struct SessionTiming {
    static constexpr uint32_t kDefaultTimeoutMs = 60000;
    static constexpr uint32_t kStallMarginMs = 30000;

    TimerSet timers = kNormalTimers;
    uint32_t dwTimeoutMs = kDefaultTimeoutMs;
    uint32_t dwDisconnectWaitMs = 3 * kDefaultTimeoutMs;  // how long it outlasts its connection

    // A session with nothing to resend need not wait long for its peer.
    void SetTimeout(uint32_t dwMs, bool bShortWait) {
        dwTimeoutMs = std::max(3 * timers.dwHeartbeatMs, dwMs);
        const uint64_t nWaitMs = bShortWait ? dwTimeoutMs / 3 : uint64_t{3} * dwTimeoutMs;
        dwDisconnectWaitMs = static_cast<uint32_t>(
            std::clamp<uint64_t>(nWaitMs, uint64_t{2} * timers.dwHeartbeatMs, UINT32_MAX));
    }

    uint32_t GetLingerLimitMs() const { return dwTimeoutMs / 2; }
    uint64_t GetStallLimitMs() const { return uint64_t{dwTimeoutMs} + kStallMarginMs; }
};
