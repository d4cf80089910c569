// Datagrams that wait to be sent, and their pool.
#pragma once

#include <cstdint>
#include <span>

#include "baselib/wbaseobject.h"
#include "baselib/welementallocator.h"
#include "baselib/wmemoryallocator.h"
#include "kestrum/refptr.h"
#include "platform/socketio.h"

namespace WNET_NETWORK {

class CUdpPackAllocator;

// The last Release gives it back to its pool. Guarded by whoever holds it.
class CUdpPacket final : public VIDIZAVO::WBaseObject {
public:
    int32_t Release() override;

    // FALSE, with nothing copied, when the bytes do not fit.
    BOOL Append(std::span<const uint8_t> data);

    uint32_t GetLength() const { return m_buffer->m_dwLength; }
    std::span<const uint8_t> GetBytes() const { return {m_buffer->GetData(), GetLength()}; }

    platform::Endpoint m_destination;
    CUdpPacket* m_pNext = nullptr;  // in the socket's send list

private:
    friend class CUdpPackAllocator;

    CUdpPackAllocator* m_pPool = nullptr;
    RefPtr<VIDIZAVO::WBuffer> m_buffer;
};

using PacketPtr = RefPtr<CUdpPacket>;

// AllocPacket and Free are safe from any thread.
class CUdpPackAllocator : public VIDIZAVO::WElementAllocator<CUdpPacket> {
public:
    CUdpPackAllocator() : WElementAllocator(kGrowCount) {}

    // Borrowed, for as long as there are packets.
    void SetBufferPool(VIDIZAVO::WMemoryAllocator* pBufferPool) { m_pBufferPool = pBufferPool; }

    // An empty packet with room for dwSize bytes, or null.
    PacketPtr AllocPacket(uint32_t dwSize);

private:
    static constexpr uint32_t kGrowCount = 100;

    VIDIZAVO::WMemoryAllocator* m_pBufferPool = nullptr;
};

}  // namespace WNET_NETWORK
