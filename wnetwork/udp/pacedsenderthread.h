#pragma once

#include <atomic>
#include <vector>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "wnetwork/udp/udpsock.h"

namespace WNET_NETWORK {

// Flushes paced sockets round after round, and runs only while it has some. AddSock and RemoveSock
// are called one at a time, under the manager's table lock.
class CEpolSendThread final : public VIDIZAVO::WThread {
public:
    ~CEpolSendThread() override { WThread::StopThread(); }

    // The socket stays the caller's. False, without it, when the thread cannot run.
    [[nodiscard]] bool AddSock(CUdpSock* pSock);
    // On return the socket is not being flushed, and will not be.
    void RemoveSock(CUdpSock* pSock);

private:
    static constexpr DWORD kRoundSleepMs = 1;

    DWORD ThreadProc() override;
    void FlushAll();

    // 0 when the socket that was added last asked for asynchronous sending.
    std::atomic<DWORD> m_dwSleepMs = kRoundSleepMs;

    VIDIZAVO::WLock m_lock;
    std::vector<CUdpSock*> m_socks;  // Guarded by m_lock.
};

}  // namespace WNET_NETWORK
