#pragma once

#include <cstddef>
#include <vector>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "sessionmanager/netevents.h"

// A thread that is handed the datagrams which come for it on shared sockets. They wait here and not
// in its message queue, so that none is left behind when it ends.
class InboxThread : public VIDIZAVO::WThread {
public:
    using WThread::WThread;

    // Takes the event, and sends the thread kMsgForwardedEvent. Leaves it with the caller when the
    // body is not running or is far behind. For any thread, whatever locks it holds.
    void Forward(NetEventPtr& event);

    // What has been forwarded since the last call, oldest first. For the thread itself.
    std::vector<NetEventPtr> TakeForwarded();

    // Whether the body is running. A stop does not reach it inside a proxy exchange or the system's
    // resolver, so joining it may take long.
    bool IsAtWork();

protected:
    // The body.
    virtual void Run() = 0;

private:
    static constexpr size_t kMaxForwarded = 1024;

    DWORD ThreadProc() final;
    void SetInboxOpen(bool bOpen);

    VIDIZAVO::WLock m_inboxLock;
    bool m_bInboxOpen = false;             // Guarded by m_inboxLock.
    std::vector<NetEventPtr> m_forwarded;  // Guarded by m_inboxLock.
};
