/*
 * Keeps the waiting packets in a linked list that owns one reference to each: Detach hands it over
 * on the way in, Adopt takes it back in Unlink.
 */
#include "wnetwork/udp/udpsendlist.h"

#include <utility>

namespace WNET_NETWORK {

using VIDIZAVO::WAutoLock;

void UdpSendList::Append(PacketPtr packet) {
    CUdpPacket* pPacket = packet.Detach();
    WAutoLock lock(&m_lock);
    (m_pTail ? m_pTail->m_pNext : m_pHead) = pPacket;
    m_pTail = pPacket;
    m_dwBytes += pPacket->GetLength();
}

PacketPtr UdpSendList::DequeuePacket() {
    WAutoLock lock(&m_lock);
    if (!m_pHead || (m_pPacer && !m_pPacer->CanSend(m_pHead->GetLength()))) return nullptr;
    return Unlink();
}

void UdpSendList::RequeuePacket(PacketPtr packet) {
    CUdpPacket* pPacket = packet.Detach();
    WAutoLock lock(&m_lock);
    pPacket->m_pNext = std::exchange(m_pHead, pPacket);
    if (!m_pTail) m_pTail = pPacket;
    m_dwBytes += pPacket->GetLength();
    // The pacer let these bytes pass in DequeuePacket, and will be asked about them again.
    if (m_pPacer) m_pPacer->Refund(pPacket->GetLength());
}

void UdpSendList::Clear() {
    WAutoLock lock(&m_lock);
    while (m_pHead) {
        Unlink().Reset();
    }
}

PacketPtr UdpSendList::Unlink() {
    PacketPtr packet = PacketPtr::Adopt(m_pHead);
    // Append counts on a null m_pNext in the packet that becomes the tail.
    m_pHead = std::exchange(packet->m_pNext, nullptr);
    // Otherwise the next Append would link to a packet that has left the list.
    if (!m_pHead) m_pTail = nullptr;
    m_dwBytes -= packet->GetLength();
    return packet;
}

}  // namespace WNET_NETWORK
