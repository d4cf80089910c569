/*
 * Pairs a pooled packet with a buffer from the buffer pool, and takes the pair apart again on the
 * last Release.
 */
#include "wnetwork/udp/udppacket.h"

#include <algorithm>

namespace WNET_NETWORK {

int32_t CUdpPacket::Release() {
    const int32_t nCount = DropRef();
    if (nCount == 0) {
        m_buffer.Reset();
        m_pNext = nullptr;
        ResetRefCount();
        // Comes last: once freed, the packet may be handed to another thread at once.
        m_pPool->Free(this);
    }
    return nCount;
}

BOOL CUdpPacket::Append(std::span<const uint8_t> data) {
    if (data.size() > m_buffer->GetCapacity() - GetLength()) return FALSE;
    std::ranges::copy(data, m_buffer->GetData() + GetLength());
    m_buffer->m_dwLength += static_cast<uint32_t>(data.size());
    return TRUE;
}

PacketPtr CUdpPackAllocator::AllocPacket(uint32_t dwSize) {
    PacketPtr packet = PacketPtr::Adopt(m_pBufferPool ? Alloc() : nullptr);
    if (!packet) return nullptr;
    // Set before the buffer is asked for: if that fails, dropping the packet runs Release, which
    // needs the pool.
    packet->m_pPool = this;
    packet->m_buffer = m_pBufferPool->AllocOwned(dwSize);
    if (!packet->m_buffer) return nullptr;
    return packet;
}

}  // namespace WNET_NETWORK
