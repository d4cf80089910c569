#pragma once

#include <cstdint>

#include "baselib/wlock.h"
#include "wnetwork/socket/overlapped.h"
#include "wnetwork/tcp/tcpsock.h"

namespace WNET_NETWORK {

// A TCP socket that is driven by a completion port; see DispatchCompletion. No manager makes one.
//
// Only the receiving side reports the close, and it asks for more only when the last bytes have
// become an event. So the close never overtakes data.
class CTcpIOSock final : public CTcpSock, public IOverlappedSock {
public:
    ~CTcpIOSock() override { Close(); }

    // Before each CreateSock or AttachSock. Borrowed until Close. A connection that cannot be
    // attached to it is reported closed.
    void SetCompletionPort(platform::CompletionPort* pPort);

    int OnCompleted(OverlappedTag tag, const platform::Completion& completion) override;

private:
    void OnAttached() override { StartIo(); }
    void OnCreated() override;
    void OnConnected() override { StartIo(); }
    void OnClosing() override;
    int DoRead() override { return RecvData(); }
    int DoWrite() override { return FlushSendQueue(); }
    int FlushSendQueue() override;
    int RecvData() override;
    bool HasUnreadData() override;
    void Wake() override;

    void StartIo();
    void OnRecvDone(const platform::Completion& completion);
    void OnSendDone(const platform::Completion& completion);
    void StopSending(int nError);

    bool m_bAttached = false;                           // Written under both of the base's locks.
    OverlappedSlot m_recv{this, OverlappedTag::kRecv};  // Guarded by m_recvLock.
    OverlappedSlot m_send{this, OverlappedTag::kSend};  // Guarded by m_sendLock.

    // Innermost. PopupMsg may wake the socket at any moment, even while it is being closed.
    VIDIZAVO::WLock m_wakeLock;
    platform::CompletionPort* m_pPort = nullptr;        // Written under m_wakeLock.
    OverlappedSlot m_wake{this, OverlappedTag::kWake};  // Guarded by m_wakeLock.
};

}  // namespace WNET_NETWORK
