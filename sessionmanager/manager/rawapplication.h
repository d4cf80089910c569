#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "baselib/wlock.h"
#include "kestrum/session.h"
#include "sessionmanager/manager/workingthread.h"
#include "sessionmanager/netevents.h"

// The network events that one host component has claimed by their prefix. Thread-safe.
class RawApplication final : public INetworkMsgCallback {
public:
    RawApplication(uint32_t dwID, const RawAppInfo& info, const NotifyInfo& notify)
        : m_dwID(dwID), m_info(info), m_notify(notify) {}

    // With the TCP flag it has a thread, which the destructor joins.
    BOOL Start(IWNetwork* pNetwork, VIDIZAVO::WLock* pOrderLock);

    bool Matches(const WNET_EVENT& event) const;
    // The socket's further events go to this application's thread.
    void TakeOver(IWNetwork* pNetwork, uint32_t dwSock);

    // A full list drops datagrams. It takes TCP events all the same, and pauses the thread.
    void OnUdpRecvComplete(uint32_t dwSock, NetEventPtr& event) override;
    void OnTcpRecvComplete(uint32_t dwSock, NetEventPtr& event) override;

    NetEventPtr PopEvent();

private:
    static constexpr size_t kFullCount = 5000;
    static constexpr size_t kLowCount = 2500;

    bool IsFull();
    void QueueAndNotify(NetEventPtr& event);
    BOOL NotifyEvent(uint32_t nEventType, uint32_t dwSock) const;

    const uint32_t m_dwID;
    const RawAppInfo m_info;
    const NotifyInfo m_notify;

    VIDIZAVO::WLock m_lock;
    std::deque<NetEventPtr> m_events;  // Guarded by m_lock.
    bool m_bPaused = false;            // Guarded by m_lock.

    // Last, so that it has ended before the rest does.
    CWorkingThread m_thread;
};
