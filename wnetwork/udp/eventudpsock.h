#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/wlock.h"
#include "baselib/wthread.h"
#include "wnetwork/socket/logthrottle.h"
#include "wnetwork/udp/udpsock.h"

namespace WNET_NETWORK {

// The UDP socket that a work thread reads. It is flushed by a paced-send thread when it has a
// pacer, else by a thread of its own when it was created for that, else by whoever sends.
class CEventUdpSock : public CUdpSock, public VIDIZAVO::WThread {
public:
    ~CEventUdpSock() override { CEventUdpSock::Close(); }

    void Close() override;

    // Sends what is queued now, in order. A datagram that can never be sent is dropped; after any
    // other failure it stays the oldest, for the next flush.
    void FlushSendQueue() override;

protected:
    void CheckRecv() override { OnReadable(); }
    void StopSendThread() override { StopThread(); }
    bool StartSendThread() override;
    int OnReadable() override { return RecvData(); }
    int OnWritable() override { return KickSend(); }
    int KickSend() override;
    // Reads a bounded number of datagrams. The socket is signalled again for the rest.
    int RecvData() override;

    DWORD ThreadProc() override;

private:
    bool HasSendThread() const { return IsAsyncSend() && !IsPaced(); }
    bool Transmit(const CUdpPacket& packet);
    void CountSendFailure(int nError, Endpoint destination);

    // Whether the send thread needs a message to look at the send list again.
    std::atomic<bool> m_bSendThreadIdle = true;

    VIDIZAVO::WLock m_flushLock;    // Outside the send list's lock.
    uint32_t m_dwSendFailures = 0;  // Guarded by m_flushLock. Since the last report.
    LogThrottle m_failureReport;
};

}  // namespace WNET_NETWORK
