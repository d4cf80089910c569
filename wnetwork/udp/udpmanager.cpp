#include "wnetwork/udp/udpmanager.h"

#include <algorithm>
#include <new>

#include "wnetwork/globalconfig.h"

namespace WNET_NETWORK {

using VIDIZAVO::WAutoWriteLock;

namespace {

constexpr uint32_t kSweepIntervalMs = 30000;
constexpr uint32_t kInitialBitrate = 0x40000000;

}  // namespace

template <typename T>
CUdpManagerImp<T>::CUdpManagerImp() {
    m_pacer.setBitrate(FALSE, kInitialBitrate);
}

template <typename T>
uint32_t CUdpManagerImp<T>::Start(VIDIZAVO::WMemoryAllocator* pBufferPool,
                                  VIDIZAVO::ITimerManager* pTimers, uint32_t dwMaxSocks) {
    if (!pBufferPool || !pTimers || dwMaxSocks == 0) return WNET_ERR_PARAM;
    if (m_bStarted) return WNET_OK;

    const bool bHasTables = m_table.Create(dwMaxSocks) && m_ids.Reset(dwMaxSocks);
    if (const uint32_t dwError = bHasTables ? InternalStart(dwMaxSocks) : WNET_ERR_NO_MEMORY) {
        Stop();
        return dwError;
    }
    m_packetPool.SetBufferPool(pBufferPool);
    m_pTimers = pTimers;
    m_dwSweepTimer = pTimers->SetTimer(this, kSweepIntervalMs);
    m_bStarted = true;
    WNET_LOG("Start udp manager success.\n");
    return WNET_OK;
}

template <typename T>
uint32_t CUdpManagerImp<T>::Stop() {
    m_bStarted = false;
    // Outside the table lock, which a running sweep needs.
    if (const uint32_t dwTimer = m_dwSweepTimer.exchange(0)) m_pTimers->KillTimer(dwTimer);
    {
        WAutoWriteLock lock(m_table.GetLock());
        m_table.ForEach([this](T& sock) {
            Unregister(&sock);
            GiveBack(&sock);
        });
        m_table.Destroy();
    }
    WNET_LOG("CUdpManagerImp::Stop,freed sock.\n");
    m_ids.Reset(0);
    WNET_LOG("CUdpManagerImp::Stop,freed sockid.\n");
    InternalStop();
    WNET_LOG("CUdpManagerImp::Stop,internalstoped.\n");
    m_sockPool.FreeAll();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp sock allocator.\n");
    m_packetPool.FreeAll();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp pack allocator.\n");
    m_packetPool.SetBufferPool(nullptr);
    m_pTimers = nullptr;
    return WNET_OK;
}

template <typename T>
uint32_t CUdpManagerImp<T>::CreateSock(uint32_t dwIP, uint16_t wPort, BOOL bAsyncSend,
                                       const NotifyInfo* pNotify, uint32_t dwUserData) {
    if (!m_bStarted) {
        WNET_LOG("Created udp sock failed,udp manager uninitialized.\n");
        return 0;
    }
    WNET_LOG("Starting create udp sock.\n");
    if (T* pSock = TakeSock()) {
        // Once it is registered, another thread may close it.
        const uint32_t dwSock = pSock->GetSockId();
        if (pSock->CreateSock(dwIP, wPort, bAsyncSend, pNotify, dwUserData) == WNET_OK &&
            Register(pSock)) {
            WNET_LOG("Created udp sock %d, bindip = %d, bindport = %d.\n", dwSock, dwIP, wPort);
            return dwSock;
        }
        GiveBack(pSock);
    }
    WNET_LOG("Created udp sock failed, bindip = %d, bindport = %d.\n", dwIP, wPort);
    return 0;
}

template <typename T>
T* CUdpManagerImp<T>::TakeSock() {
    const uint32_t dwSock = m_ids.AllocId();
    T* pSock = dwSock != 0 ? m_sockPool.Alloc() : nullptr;
    if (!pSock) {
        m_ids.FreeId(dwSock);
        return nullptr;
    }
    pSock->SetSockId(dwSock);
    pSock->SetAllocator(&m_packetPool, m_bPaced ? &m_pacer : nullptr);
    return pSock;
}

template <typename T>
void CUdpManagerImp<T>::GiveBack(T* pSock) {
    pSock->Close();
    m_ids.FreeId(pSock->GetSockId());
    m_sockPool.Free(pSock);
}

template <typename T>
bool CUdpManagerImp<T>::Register(T* pSock) {
    WAutoWriteLock lock(m_table.GetLock());
    // Into the table first: the work thread may notify before AddSock returns.
    m_table.Set(pSock->GetSockId(), pSock);
    if (AddSock(pSock) != WNET_OK) {
        Unregister(pSock);
        return false;
    }
    pSock->OnRegistered();
    return true;
}

template <typename T>
void CUdpManagerImp<T>::Unregister(T* pSock) {
    RemoveSock(pSock);
    m_table.Set(pSock->GetSockId(), nullptr);
}

template <typename T>
uint32_t CUdpManagerImp<T>::CloseSock(uint32_t dwSock) {
    return m_table.Exclusive(dwSock, [this](T& sock) {
        Unregister(&sock);
        GiveBack(&sock);
        return WNET_OK;
    });
}

template <typename T>
int CUdpManagerImp<T>::OnTimer(uint32_t dwTimerID) {
    if (dwTimerID == m_dwSweepTimer) {
        WAutoWriteLock lock(m_table.GetLock());
        m_table.ForEach([](T& sock) {
            if (sock.IsClosed()) sock.OnClose();
        });
    }
    return VIDIZAVO::TIMER_KEEP;
}

template <typename T>
uint32_t CUdpManagerImp<T>::SendData(uint32_t dwSock, const void* pData, uint32_t dwLength,
                                     uint32_t dwIP, uint16_t wPort) {
    m_counters.CountSend(dwLength);
    return m_table.Shared(dwSock,
                          [&](T& sock) { return sock.SendData(pData, dwLength, dwIP, wPort); });
}

template <typename T>
WNET_EVENT* CUdpManagerImp<T>::PopupMsg(uint32_t dwSock, uint32_t /*dwReserved*/) {
    T* pSock = m_table.Find(dwSock);
    WNET_EVENT* pEvent = pSock ? pSock->PopupMsg(dwSock) : nullptr;
    m_counters.CountTaken(pEvent);
    return pEvent;
}

template <typename T>
uint32_t CUdpManagerImp<T>::SetUserData(uint32_t dwSock, uint32_t dwUserData) {
    return m_table.Exclusive(dwSock, [&](T& sock) { return sock.SetUserData(dwUserData); });
}

template <typename T>
uint32_t CUdpManagerImp<T>::SetNotify(uint32_t dwSock, const NotifyInfo* pNotify) {
    return m_table.Exclusive(dwSock, [&](T& sock) { return sock.SetNotify(pNotify); });
}

template <typename T>
uint32_t CUdpManagerImp<T>::GetSockOpt(uint32_t dwSock, uint32_t dwOption, uint32_t* pdwValue,
                                       uint32_t* pdwLength) {
    return m_table.Shared(dwSock,
                          [&](T& sock) { return sock.GetSockOpt(dwOption, pdwValue, pdwLength); });
}

template <typename T>
uint32_t CUdpManagerImp<T>::SetSockOpt(uint32_t dwSock, uint32_t dwOption, const uint32_t* pdwValue,
                                       uint32_t* pdwLength) {
    return m_table.Exclusive(
        dwSock, [&](T& sock) { return sock.SetSockOpt(dwOption, pdwValue, pdwLength); });
}

template <typename T>
uint32_t CUdpManagerImp<T>::JoinGroup(uint32_t dwSock, uint32_t dwGroupIP) {
    return m_table.Exclusive(dwSock, [&](T& sock) { return sock.JoinGroup(dwGroupIP); });
}

template <typename T>
uint32_t CUdpManagerImp<T>::LeaveGroup(uint32_t dwSock, uint32_t dwGroupIP) {
    return m_table.Exclusive(dwSock, [&](T& sock) { return sock.LeaveGroup(dwGroupIP); });
}

template <typename T>
uint32_t CUdpManagerImp<T>::SetPacedCtr(BOOL bPaced, uint32_t dwBitrate) {
    m_bPaced = bPaced != FALSE;
    m_pacer.setBitrate(bPaced, dwBitrate);
    return WNET_OK;
}

template <typename T>
uint32_t CUdpManagerImp<T>::GetStatistics(uint32_t* pdwSendCalls, uint32_t* pdwDataEventsTaken,
                                          uint32_t* pdwBytesSent, uint32_t* pdwBytesTaken) {
    return m_counters.Get(pdwSendCalls, pdwDataEventsTaken, pdwBytesSent, pdwBytesTaken);
}

template class CUdpManagerImp<CEventUdpSock>;

CEventUdpManager::~CEventUdpManager() {
    if (IsStarted()) CUdpManagerImp::Stop();
}

uint32_t CEventUdpManager::InternalStart(uint32_t dwMaxSocks) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    m_dwPacedThreads = std::max<uint32_t>(1, system.dwNumberOfProcessors / 2);
    m_pacedThreads.reset(new (std::nothrow) CEpolSendThread[m_dwPacedThreads]);
    return m_pacedThreads ? m_workThreads.Create(dwMaxSocks) : WNET_ERR_NO_MEMORY;
}

void CEventUdpManager::InternalStop() {
    m_workThreads.Destroy();
    m_pacedThreads.reset();
}

uint32_t CEventUdpManager::AddSock(CEventUdpSock* pSock) {
    // The work thread last, so that a socket whose creation fails has never notified.
    if (pSock->IsPaced() && !PacedThreadOf(pSock).AddSock(pSock)) return WNET_ERR_FAIL;
    return m_workThreads.AddSock(Table::IndexOf(pSock->GetSockId()), pSock,
                                 FD_READ | FD_WRITE | FD_CLOSE);
}

void CEventUdpManager::RemoveSock(CEventUdpSock* pSock) {
    m_workThreads.RemoveSock(Table::IndexOf(pSock->GetSockId()), pSock);
    if (pSock->IsPaced()) PacedThreadOf(pSock).RemoveSock(pSock);
}

CEpolSendThread& CEventUdpManager::PacedThreadOf(CEventUdpSock* pSock) {
    return m_pacedThreads[Table::IndexOf(pSock->GetSockId()) % m_dwPacedThreads];
}

}  // namespace WNET_NETWORK
