/*
 * Declares a manager that lets callers work UDP sockets through numeric ids instead of pointers.
 * The template holds what does not depend on the kind of socket: the pools of packets and sockets,
 * the ids, the table, one pacer and the traffic counters. A subclass fills in the protected hooks,
 * which tie a socket to threads and start or stop those threads. CEventUdpManager does this for
 * CEventUdpSock, with work threads and a separate array of paced send threads.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "baselib/itimer.h"
#include "baselib/welementallocator.h"
#include "wnetwork/managers.h"
#include "wnetwork/socket/roundrobinids.h"
#include "wnetwork/socket/socktable.h"
#include "wnetwork/socket/sockworkthread.h"
#include "wnetwork/socket/trafficcounters.h"
#include "wnetwork/udp/eventudpsock.h"
#include "wnetwork/udp/pacedSender.h"
#include "wnetwork/udp/pacedsenderthread.h"
#include "wnetwork/udp/udppacket.h"

namespace WNET_NETWORK {

// Owns the UDP sockets of class T. A subclass supplies the threads that drive them, and calls Stop
// in its destructor.
template <typename T>
class CUdpManagerImp : public VIDIZAVO::ITimer, public IUdpManager {
public:
    CUdpManagerImp();

    // Repeats the close reports that have not got through.
    int OnTimer(uint32_t dwTimerID) override;

    uint32_t SetUserData(uint32_t dwSock, uint32_t dwUserData) override;
    uint32_t GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                        uint32_t* pdwLength) override;
    uint32_t SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                        uint32_t* pdwLength) override;
    WNET_EVENT* PopupMsg(uint32_t dwSock, uint32_t dwReserved) override;
    uint32_t LeaveGroup(uint32_t dwSock, uint32_t dwGroupIP) override;
    uint32_t JoinGroup(uint32_t dwSock, uint32_t dwGroupIP) override;
    uint32_t SetNotify(uint32_t dwSock, const NotifyInfo* pNotify) override;
    uint32_t SendData(uint32_t dwSock, const void* pData, uint32_t dwLength, uint32_t dwIP,
                      uint16_t wPort) override;
    uint32_t CloseSock(uint32_t dwSock) override;
    uint32_t CreateSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend, const NotifyInfo* pNotify,
                        uint32_t dwUserData) override;
    uint32_t Stop() override;
    uint32_t Start(VIDIZAVO::WMemoryAllocator* pBufferPool, VIDIZAVO::ITimerManager* pTimers,
                   uint32_t dwMaxSocks) override;
    uint32_t SetPacedCtr(BOOL bPaced, uint32_t dwBitrate) override;
    uint32_t GetStatistics(uint32_t* pdwSendCalls, uint32_t* pdwDataEventsTaken,
                           uint32_t* pdwBytesSent, uint32_t* pdwBytesTaken) override;

protected:
    using Table = SockTable<T, 1>;

    // Both under the table's write lock. RemoveSock also follows an AddSock that failed.
    virtual void RemoveSock(T* pSock) = 0;
    virtual uint32_t AddSock(T* pSock) = 0;
    virtual void InternalStop() = 0;
    virtual uint32_t InternalStart(uint32_t dwMaxSocks) = 0;

    bool IsStarted() const { return m_bStarted; }

private:
    // Passed to m_sockPool when it is built.
    static constexpr uint32_t kGrowCount = 100;

    T* TakeSock();
    void GiveBack(T* pSock);
    bool Register(T* pSock);
    void Unregister(T* pSock);

    // Atomic, so that IsStarted can be read by a thread that holds no lock.
    std::atomic<bool> m_bStarted = false;
    VIDIZAVO::ITimerManager* m_pTimers = nullptr;
    std::atomic<uint32_t> m_dwSweepTimer = 0;

    std::atomic<bool> m_bPaced = false;
    PacedSender m_pacer;
    // Must outlive the sockets, since each packet keeps a plain pointer to its pool and goes back
    // there on its last Release. Being declared before m_sockPool, it is destroyed after it.
    CUdpPackAllocator m_packetPool;
    // Keeps its objects until Stop, which is what lets PopupMsg do without the table lock.
    VIDIZAVO::WElementAllocator<T> m_sockPool{kGrowCount};
    RoundRobinIds m_ids;
    Table m_table;
    TrafficCounters m_counters;
};

// Code that includes this header links to one shared instantiation instead of making its own.
extern template class CUdpManagerImp<CEventUdpSock>;

class CEventUdpManager : public CUdpManagerImp<CEventUdpSock> {
public:
    // Stop has to run here, while the hooks and the thread members below still exist. In the base
    // destructor the hooks would be pure virtual again.
    ~CEventUdpManager() override;

protected:
    void RemoveSock(CEventUdpSock* pSock) override;
    uint32_t AddSock(CEventUdpSock* pSock) override;
    void InternalStop() override;
    uint32_t InternalStart(uint32_t dwMaxSocks) override;

private:
    // Gives a reference, so it needs a started array with at least one thread in it.
    CEpolSendThread& PacedThreadOf(CEventUdpSock* pSock);

    // Guarded by the table lock.
    SockWorkThreads m_workThreads;
    // The pointer does not know its length; m_dwPacedThreads has to change together with it.
    std::unique_ptr<CEpolSendThread[]> m_pacedThreads;
    uint32_t m_dwPacedThreads = 0;
};

}  // namespace WNET_NETWORK
