#include "wnetwork/udp/pacedsenderthread.h"

#include <algorithm>

#include "baselib/nomemory.h"
#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using VIDIZAVO::WAutoLock;

bool CEpolSendThread::AddSock(CUdpSock* pSock) {
    const bool bAllocated = VIDIZAVO::TryToAllocate([&] {
        WAutoLock lock(&m_lock);
        m_socks.push_back(pSock);
    });
    if (!bAllocated) return false;
    m_dwSleepMs = pSock->IsAsyncSend() ? 0 : kRoundSleepMs;
    if (StartThread(TRUE)) return true;
    RemoveSock(pSock);
    return false;
}

void CEpolSendThread::RemoveSock(CUdpSock* pSock) {
    {
        WAutoLock lock(&m_lock);
        std::erase(m_socks, pSock);
        if (!m_socks.empty()) return;
    }
    StopThread();
}

DWORD CEpolSendThread::ThreadProc() {
    while (!IsStopRequested()) {
        Sleep(m_dwSleepMs);
        FlushAll();
    }
    WNET_LOG("epoll send thread quited.\n");
    return 0;
}

void CEpolSendThread::FlushAll() {
    WAutoLock lock(&m_lock);
    if (m_socks.empty()) return;
    for (CUdpSock* pSock : m_socks) {
        pSock->FlushSendQueue();
    }
    // The first socket can use up all that the round has earned, so they take turns at being first.
    std::rotate(m_socks.begin(), m_socks.begin() + 1, m_socks.end());
}

}  // namespace WNET_NETWORK
