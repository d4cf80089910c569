#pragma once

#include <cstdint>

#include "baselib/wlock.h"
#include "wnetwork/socket/overlapped.h"
#include "wnetwork/udp/udpsock.h"

namespace WNET_NETWORK {

// A UDP socket that is driven by a completion port; see DispatchCompletion. No manager makes one.
class CUdpIOSock final : public CUdpSock, public IOverlappedSock {
public:
    ~CUdpIOSock() override { Close(); }

    // After CreateSock, and like it overlapping no other call. The port is borrowed until Close.
    // A failure closes the socket.
    uint32_t AttachCompletionPort(platform::CompletionPort* pPort);

    void Close() override;
    void FlushSendQueue() override { KickSend(); }
    int OnCompleted(OverlappedTag tag, const platform::Completion& completion) override;

private:
    // Posts the oldest packet. One that the system refuses is dropped, and the result is negative.
    int KickSend() override;
    // Posts a receive, unless one is pending.
    int RecvData() override;

    bool OnRecvDone(const platform::Completion& completion);
    bool OnSendDone(const platform::Completion& completion);

    platform::CompletionPort* m_pPort = nullptr;
    OverlappedSlot m_recv{this, OverlappedTag::kRecv};  // Guarded by m_recvLock.

    VIDIZAVO::WLock m_sendLock;                         // Inside m_recvLock.
    OverlappedSlot m_send{this, OverlappedTag::kSend};  // Guarded by m_sendLock.
};

}  // namespace WNET_NETWORK
