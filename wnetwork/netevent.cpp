#include "wnetwork/netevent.h"

#include <utility>

#include "baselib/notify.h"
#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using VIDIZAVO::WAutoLock;

void EventReturner::operator()(WNET_EVENT* pEvent) const {
    if (pEvent->pBuffer) std::exchange(pEvent->pBuffer, nullptr)->Release();
    CGlobalConfig::EventPool()->Free(static_cast<WNET_EVENT2*>(pEvent));
}

EventPtr MakeEvent(uint32_t nEventType, uint32_t dwSock, Endpoint local, Endpoint remote) {
    auto* pPool = CGlobalConfig::EventPool();
    WNET_EVENT* pEvent = pPool ? pPool->Alloc() : nullptr;
    if (!pEvent) return nullptr;
    *pEvent = {};
    pEvent->nEventType = nEventType;
    pEvent->dwSock = dwSock;
    pEvent->dwRemoteIP = remote.dwIP;
    pEvent->wRemotePort = remote.wPort;
    pEvent->dwLocalIP = local.dwIP;
    pEvent->wLocalPort = local.wPort;
    return EventPtr(pEvent);
}

void AttachData(WNET_EVENT& event, BufferPtr buffer, std::span<uint8_t> data) {
    event.pData = data.data();
    event.dwDataLen = static_cast<uint32_t>(data.size());
    event.pBuffer = buffer.Detach();
}

BufferPtr AllocBuffer(uint32_t dwSize) {
    BufferPtr buffer = CGlobalConfig::BufferPool()->AllocOwned(dwSize);
    if (!buffer) WNET_LOG(kNoBufferText, dwSize);
    return buffer;
}

BOOL WNET_Notify(uint32_t dwId, uint32_t nEventType, const NotifyInfo* pNotify) {
    if (!pNotify) return FALSE;
    if (const BOOL bResult = VIDIZAVO::DeliverNotify(*pNotify, nEventType, dwId)) return bResult;
    const DWORD dwError = GetLastError();
    WNET_LOG("WNET_Notify:Failed to notify event,eventtype = %d,sock = %d,error = %d.\n",
             nEventType, dwId, dwError);
    return FALSE;
}

bool ConvertAddress(const void* pAddress, platform::AddressFamily family,
                    platform::SocketAddressBuffer converted) {
    return pAddress && platform::ConvertSocketAddress(pAddress, family, converted) != 0;
}

SockEventQueue::SockEventQueue(uint32_t dwCapacity) : m_queue(dwCapacity) {
    m_queue.Close();
}

void SockEventQueue::Open(uint32_t dwId, const NotifyInfo& notify, uint32_t dwUserData) {
    WAutoLock lock(&m_lock);
    WAutoLock popLock(&m_popLock);
    m_dwId = dwId;
    m_notify = notify;
    m_dwUserData = dwUserData;
    m_bDataNotified = false;
    m_queue.Open();
}

void SockEventQueue::Close() {
    WAutoLock lock(&m_lock);
    WAutoLock popLock(&m_popLock);
    m_queue.Close(EventReturner());
    m_notify = {};
    m_dwUserData = 0;
}

void SockEventQueue::SetNotify(const NotifyInfo& notify) {
    WAutoLock lock(&m_lock);
    {
        WAutoLock popLock(&m_popLock);
        m_notify = notify;
    }
    m_bDataNotified = false;
    RepeatFailedNotify();
}

void SockEventQueue::RepeatFailedNotify() {
    WAutoLock lock(&m_lock);
    if (m_bDataNotified) return;
    WNET_EVENT oldest;
    if (m_queue.PeekMsg(&oldest)) m_bDataNotified = Notify(oldest.nEventType);
}

NotifyInfo SockEventQueue::GetNotify() const {
    WAutoLock lock(&m_lock);
    return m_notify;
}

bool SockEventQueue::Push(EventPtr& event) {
    return Push(event, nullptr);
}

bool SockEventQueue::Push(EventPtr& event, unsigned* pCount) {
    WNET_EVENT* pEvent = event.release();
    if (pEvent && m_queue.PushMsg(pEvent, pCount)) return true;
    event.reset(pEvent);
    return false;
}

bool SockEventQueue::PushData(EventPtr& event) {
    const uint32_t nEventType = event->nEventType;
    WAutoLock lock(&m_lock);
    unsigned nCount = 0;
    if (!Push(event, &nCount)) return false;
    if (nCount == 1 || !m_bDataNotified) m_bDataNotified = Notify(nEventType);
    return true;
}

bool SockEventQueue::Notify(uint32_t nEventType) {
    WAutoLock lock(&m_lock);
    if (WNET_Notify(m_dwId, nEventType, &m_notify)) return true;
    // The queue is not empty now, so data would wait unannounced behind this event.
    m_bDataNotified = false;
    return false;
}

EventPtr SockEventQueue::PopIfNotified(uint32_t dwId) {
    WAutoLock lock(&m_popLock);
    const bool bNotified = m_notify.nNotifyMode == NOTIFY_MODE_THREAD_MESSAGE &&
                           m_notify.target == GetCurrentThreadId();
    return bNotified ? Pop(dwId) : nullptr;
}

EventPtr SockEventQueue::Pop(uint32_t dwId) {
    WAutoLock lock(&m_popLock);
    EventPtr event(dwId == m_dwId ? m_queue.PopMsg() : nullptr);
    if (event) event->dwUserData = m_dwUserData;
    return event;
}

}  // namespace WNET_NETWORK
