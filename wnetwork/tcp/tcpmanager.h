/*
 * Joins the generic socket manager to a set of work threads, which start and stop with it.
 */
#pragma once

#include <cstdint>

#include "wnetwork/socket/sockworkthread.h"
#include "wnetwork/tcp/eventtcpsock.h"
#include "wnetwork/tcp/tcpmanagerimp.h"

namespace WNET_NETWORK {

// The TCP manager whose sockets are driven by work threads.
class CEventTcpManager final : public CTcpManagerImp<CEventTcpSock> {
public:
    // Stop must run here: it calls RemoveSock and InternalStop, which are pure virtual in the
    // base, and both use m_threads.
    ~CEventTcpManager() override { CTcpManagerImp::Stop(); }

private:
    void RemoveSock(CEventTcpSock* pSock) override;
    uint32_t AddSock(CEventTcpSock* pSock) override;
    uint32_t AddAcceptedSock(CEventTcpSock* pSock) override;
    uint32_t InternalStart() override { return m_threads.Create(GetMaxSocks()); }
    void InternalStop() override { m_threads.Destroy(); }

    uint32_t AddSockToThread(CEventTcpSock* pSock, long nEventMask);

    SockWorkThreads m_threads;
};

}  // namespace WNET_NETWORK
