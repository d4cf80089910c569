#pragma once

#include <cstdint>

#include "kestrum/memory.h"
#include "kestrum/refptr.h"
#include "sessionmanager/session/growingring.h"

// The packets that the peer has not acknowledged, oldest first. They are numbered in turn from 0,
// and the unwritten ones are always the newest.
// Not thread-safe: the session's lock guards it.
class AckBuffer {
public:
    static constexpr uint32_t kDefaultByteLimit = 0x80000;
    static constexpr uint32_t kPacketsThatAlwaysFit = 6;
    // The rest of the 16-bit numbers tells a stale acknowledgement from a new one.
    static constexpr uint32_t kMaxPackets = 50000;

    enum class AckResult { kReleased, kStale, kNeverWritten };

    uint32_t GetCount() const { return static_cast<uint32_t>(m_packets.GetCount()); }
    bool IsEmpty() const { return m_packets.IsEmpty(); }
    uint32_t GetBytes() const { return m_dwBytes; }
    uint32_t GetUnwrittenCount() const { return GetCount() - m_dwWritten; }
    uint16_t GetOldestSeq() const { return m_wOldestSeq; }
    uint16_t GetNextSeq() const { return static_cast<uint16_t>(m_wOldestSeq + GetCount()); }

    uint32_t GetByteLimit() const { return m_dwByteLimit; }
    void SetByteLimit(uint32_t dwBytes) { m_dwByteLimit = dwBytes; }
    bool IsBlocked() const;

    // The packet carries GetNextSeq and is unwritten. False when there is no memory.
    [[nodiscard]] bool Append(RefPtr<IWBuffer> pPacket);

    // The packet to write next, or null.
    IWBuffer* PeekUnwritten();
    void MarkWritten() { ++m_dwWritten; }
    void MarkAllUnwritten() { m_dwWritten = 0; }

    // Releases every packet up to and including wSeq, which must be one that has been written.
    AckResult Acknowledge(uint16_t wSeq);

private:
    GrowingRing<RefPtr<IWBuffer>> m_packets;
    uint32_t m_dwWritten = 0;
    uint32_t m_dwBytes = 0;
    uint32_t m_dwByteLimit = kDefaultByteLimit;
    uint16_t m_wOldestSeq = 0;
};
