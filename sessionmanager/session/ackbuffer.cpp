#include "sessionmanager/session/ackbuffer.h"

#include <utility>

bool AckBuffer::IsBlocked() const {
    return (m_dwBytes > m_dwByteLimit && GetCount() > kPacketsThatAlwaysFit) ||
           GetCount() >= kMaxPackets;
}

bool AckBuffer::Append(RefPtr<IWBuffer> pPacket) {
    const uint32_t dwLength = pPacket->DataLen();
    if (!m_packets.Push(std::move(pPacket))) return false;
    m_dwBytes += dwLength;
    return true;
}

IWBuffer* AckBuffer::PeekUnwritten() {
    return m_dwWritten < GetCount() ? m_packets[m_dwWritten].Get() : nullptr;
}

AckBuffer::AckResult AckBuffer::Acknowledge(uint16_t wSeq) {
    const uint32_t dwPosition = static_cast<uint16_t>(wSeq - m_wOldestSeq);
    if (dwPosition >= kMaxPackets) return AckResult::kStale;
    if (dwPosition >= m_dwWritten) return AckResult::kNeverWritten;

    for (uint32_t i = 0; i <= dwPosition; ++i) {
        m_dwBytes -= m_packets.Pop()->DataLen();
        --m_dwWritten;
        ++m_wOldestSeq;
    }
    return AckResult::kReleased;
}
