#include "sessionmanager/manager/rawapplication.h"

#include <utility>

#include "baselib/ascii.h"
#include "baselib/notify.h"
#include "sessionmanager/sessionlog.h"

using VIDIZAVO::ToLowerAscii;
using VIDIZAVO::WAutoLock;

BOOL RawApplication::Start(IWNetwork* pNetwork, VIDIZAVO::WLock* pOrderLock) {
    return !m_info.bTcp || m_thread.Start(pNetwork, this, pOrderLock);
}

bool RawApplication::Matches(const WNET_EVENT& event) const {
    const bool bWanted = (event.nEventType == WNET_EVENT_TCP_DATA && m_info.bTcp) ||
                         (event.nEventType == WNET_EVENT_UDP_DATA && m_info.bUdp);
    if (!bWanted || event.dwDataLen <= m_info.dwPrefixLen) return false;
    for (uint32_t i = 0; i < m_info.dwPrefixLen; ++i) {
        const auto chExpected = static_cast<char>(m_info.prefix[i]);
        const auto chActual = static_cast<char>(event.pData[i]);
        if (m_info.bExactMatch ? chActual != chExpected
                               : ToLowerAscii(chActual) != ToLowerAscii(chExpected)) {
            return false;
        }
        if (!m_info.bExactMatch && chExpected == '\0') break;
    }
    return true;
}

void RawApplication::TakeOver(IWNetwork* pNetwork, uint32_t dwSock) {
    NotifyInfo notify;
    m_thread.GetTcpNotify(&notify);
    pNetwork->SetTcpUserData(dwSock, m_dwID);
    pNetwork->SetSockNotify(dwSock, &notify);
}

void RawApplication::OnUdpRecvComplete(uint32_t /*dwSock*/, NetEventPtr& event) {
    if (!IsFull()) QueueAndNotify(event);
}

void RawApplication::OnTcpRecvComplete(uint32_t /*dwSock*/, NetEventPtr& event) {
    {
        WAutoLock lock(&m_lock);
        if (IsFull()) {
            m_bPaused = true;
            m_thread.Pause(TRUE);
            SESSION_ERROR("Raw application %d's event list is full,so pause working thread.\n",
                          m_dwID);
        }
    }
    QueueAndNotify(event);
}

NetEventPtr RawApplication::PopEvent() {
    WAutoLock lock(&m_lock);
    if (m_events.empty()) return nullptr;
    NetEventPtr event = std::move(m_events.front());
    m_events.pop_front();
    if (m_bPaused && m_events.size() < kLowCount) {
        m_bPaused = false;
        m_thread.Pause(FALSE);
        SESSION_ERROR("Raw application %d's event list is low,so resume working thread.\n", m_dwID);
    }
    return event;
}

bool RawApplication::IsFull() {
    WAutoLock lock(&m_lock);
    return m_events.size() >= kFullCount;
}

void RawApplication::QueueAndNotify(NetEventPtr& event) {
    // Once it is queued the host may take it and give it back.
    const uint32_t nEventType = event->nEventType;
    const uint32_t dwSock = event->dwSock;
    {
        WAutoLock lock(&m_lock);
        m_events.push_back(std::move(event));
    }
    NotifyEvent(nEventType, dwSock);
}

BOOL RawApplication::NotifyEvent(uint32_t nEventType, uint32_t dwSock) const {
    return VIDIZAVO::DeliverNotify(m_notify, nEventType, dwSock);
}
