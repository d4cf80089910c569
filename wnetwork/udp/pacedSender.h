#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"

namespace WNET_NETWORK {

// The rate limit that the paced sockets of a manager share. Time is cut into windows, and a packet
// may go when what the window has earned so far covers what it has sent. So the first packet of
// every window passes, and very low rates are overshot. Thread-safe, without a lock.
class PacedSender {
public:
    void setBitrate(BOOL bPacedCtr, uint32_t dwBitrate);

    bool IsOn() const { return m_bPacedCtr; }
    uint32_t GetBitrate() const { return m_dwBitrate; }

    // Counts the bytes when it allows them.
    BOOL CanSend(uint32_t dwBytes);
    BOOL CanSend(uint32_t dwBytes, uint64_t nNowUs);

    // For bytes that were allowed and could not be sent.
    void Refund(uint32_t dwBytes);

private:
    // The first interval can never take effect, since only setBitrate turns pacing on.
    static constexpr uint64_t kFirstCheckIntervalUs = 5000;
    static constexpr uint64_t kCheckIntervalUs = 2000;

    // std::atomic rather than a compare-and-exchange looked up at run time with a lock where it is
    // missing: the standard library does the same, lock-free where the processor has a 64-bit
    // compare-and-exchange and with a lock of its own where it has not.
    std::atomic<uint64_t> m_nCheckIntervalUs = kFirstCheckIntervalUs;
    std::atomic<uint64_t> m_nWindowStartUs = 0;
    std::atomic<uint64_t> m_nBytesInWindow = 0;
    std::atomic<uint32_t> m_dwBitrate = UINT32_MAX;
    std::atomic<bool> m_bPacedCtr = false;
};

}  // namespace WNET_NETWORK
