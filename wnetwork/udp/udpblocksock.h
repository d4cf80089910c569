#pragma once

#include <atomic>
#include <cstdint>

#include "wnetwork/udp/eventudpsock.h"

namespace WNET_NETWORK {

// A UDP socket that receives on a thread of its own and sends on the caller's, without a queue.
// No manager makes one.
class CUdpBlockSock : public CEventUdpSock {
public:
    ~CUdpBlockSock() override { StopRecv(); }

    // The owner's, one at a time, after CreateSock. Close stops the receiving too.
    BOOL StartRecv();
    void StopRecv();

    // The size limit does not count a relay's header.
    uint32_t SendData(const void* pData, uint32_t dwLength, uint32_t dwIP, uint16_t wPort) override;

private:
    // The one thread is the receiving one.
    bool StartSendThread() override { return true; }
    void StopSendThread() override { StopRecv(); }
    DWORD ThreadProc() override;

    std::atomic<bool> m_bStopRecv = false;
};

}  // namespace WNET_NETWORK
