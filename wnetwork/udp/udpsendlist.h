#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/wlock.h"
#include "wnetwork/udp/pacedSender.h"
#include "wnetwork/udp/udppacket.h"

namespace WNET_NETWORK {

// The packets of one socket that wait to be sent, oldest first. Thread-safe, but they keep their
// order only if one thread at a time takes and sends them.
class UdpSendList {
public:
    ~UdpSendList() { Clear(); }

    // Borrowed; null for none. Only while nobody else uses the list.
    void SetPacer(PacedSender* pPacer) { m_pPacer = pPacer; }
    PacedSender* GetPacer() const { return m_pPacer; }

    void Append(PacketPtr packet);

    // Null when there is none, or the pacer holds it back.
    PacketPtr DequeuePacket();
    // Makes a packet that was taken the oldest again.
    void RequeuePacket(PacketPtr packet);

    void Clear();

    // No packet is empty, so 0 means that there is none.
    uint32_t GetBytes() const { return m_dwBytes; }

private:
    PacketPtr Unlink();

    PacedSender* m_pPacer = nullptr;

    VIDIZAVO::WLock m_lock;
    CUdpPacket* m_pHead = nullptr;        // Guarded by m_lock.
    CUdpPacket* m_pTail = nullptr;        // Guarded by m_lock.
    std::atomic<uint32_t> m_dwBytes = 0;  // Written under m_lock.
};

}  // namespace WNET_NETWORK
