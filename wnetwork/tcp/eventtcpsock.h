#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "wnetwork/socket/sockworkthread.h"
#include "wnetwork/tcp/tcpsock.h"

namespace WNET_NETWORK {

// The TCP socket that a work thread drives, with non-blocking reads and writes.
class CEventTcpSock : public CTcpSock {
public:
    // Before the socket is added to them. They must outlive its use.
    void SetWorkThreads(SockWorkThreads* pThreads) { m_pThreads = pThreads; }

    int SendDirect(const void* pData, uint32_t dwLength) override;
    int CheckIdleRecv() override;

protected:
    void OnConnected() override { Wake(); }
    int DoRead() override { return RecvData(); }
    int DoWrite() override { return FlushSendQueue(); }
    int FlushSendQueue() override;
    int RecvData() override;
    bool HasUnreadData() override;
    void Wake() override;

private:
    void FillRecvBuffer();
    // The bytes sent, or -1 with the system's error in *pnError.
    int SendBytes(std::span<const uint8_t> data, int* pnError);

    std::atomic<SockWorkThreads*> m_pThreads = nullptr;
};

}  // namespace WNET_NETWORK
