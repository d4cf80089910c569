#include "sessionmanager/manager/inboxthread.h"

#include <utility>

#include "baselib/nomemory.h"
#include "sessionmanager/threadmessages.h"

using VIDIZAVO::WAutoLock;

void InboxThread::Forward(NetEventPtr& event) {
    WAutoLock lock(&m_inboxLock);
    if (!m_bInboxOpen || m_forwarded.size() >= kMaxForwarded) return;
    // One message stands for all that the thread finds when it looks.
    if (m_forwarded.empty() && !PostMessage(this, kMsgForwardedEvent)) return;
    VIDIZAVO::TryToAllocate([&] { m_forwarded.push_back(std::move(event)); });
}

std::vector<NetEventPtr> InboxThread::TakeForwarded() {
    WAutoLock lock(&m_inboxLock);
    return std::exchange(m_forwarded, {});
}

bool InboxThread::IsAtWork() {
    WAutoLock lock(&m_inboxLock);
    return m_bInboxOpen;
}

DWORD InboxThread::ThreadProc() {
    SetInboxOpen(true);
    Run();
    SetInboxOpen(false);
    TakeForwarded();
    return 0;
}

void InboxThread::SetInboxOpen(bool bOpen) {
    WAutoLock lock(&m_inboxLock);
    m_bInboxOpen = bOpen;
}
