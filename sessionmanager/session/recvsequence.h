#pragma once

#include <cstdint>

// What a reliable session has received, and when it owes the peer an acknowledgement.
// Not thread-safe: the session's lock guards it.
class RecvSequence {
public:
    static constexpr uint32_t kPacketsPerAck = 3;
    static constexpr uint32_t kAckDelayMs = 2000;

    explicit RecvSequence(uint32_t dwNow = 0) : m_dwLastAckTick(dwNow) {}

    uint16_t GetLast() const { return m_wLast; }
    bool IsNext(uint16_t wSeq) const { return wSeq == static_cast<uint16_t>(m_wLast + 1); }

    void OnReceived(uint16_t wSeq) {
        m_wLast = wSeq;
        ++m_dwUnacknowledged;
    }

    bool IsAckOwed() const { return m_dwUnacknowledged > 0; }

    bool IsAckDue(uint32_t dwNow) const {
        return m_dwUnacknowledged >= kPacketsPerAck ||
               (m_dwUnacknowledged > 0 && dwNow - m_dwLastAckTick >= kAckDelayMs);
    }

    void OnAckSent(uint32_t dwNow) {
        m_dwUnacknowledged = 0;
        m_dwLastAckTick = dwNow;
    }

    // The one that counted as sent could not be written, so another is due at once.
    void OnAckRefused() { m_dwUnacknowledged = kPacketsPerAck; }

private:
    uint16_t m_wLast = UINT16_MAX;  // so that 0 comes first
    uint32_t m_dwUnacknowledged = 0;
    uint32_t m_dwLastAckTick;
};
