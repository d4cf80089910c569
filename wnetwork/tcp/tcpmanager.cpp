/*
 * Hands sockets to the work threads by table index, with the network events to watch.
 */
#include "wnetwork/tcp/tcpmanager.h"

namespace WNET_NETWORK {
namespace {

constexpr long kStreamEvents = FD_READ | FD_WRITE | FD_CLOSE;

}  // namespace

void CEventTcpManager::RemoveSock(CEventTcpSock* pSock) {
    m_threads.RemoveSock(IndexOf(pSock->GetSockId()), pSock);
}

uint32_t CEventTcpManager::AddSock(CEventTcpSock* pSock) {
    // After a connect with time-out 0 IsConnected stays false until OnConnect, so FD_CONNECT is
    // included even when the connection is already up.
    return AddSockToThread(pSock, kStreamEvents | (pSock->IsConnected() ? 0 : FD_CONNECT));
}

uint32_t CEventTcpManager::AddAcceptedSock(CEventTcpSock* pSock) {
    return AddSockToThread(pSock, kStreamEvents);
}

uint32_t CEventTcpManager::AddSockToThread(CEventTcpSock* pSock, long nEventMask) {
    pSock->SetWorkThreads(&m_threads);
    return m_threads.AddSock(IndexOf(pSock->GetSockId()), pSock, nEventMask);
}

}  // namespace WNET_NETWORK
